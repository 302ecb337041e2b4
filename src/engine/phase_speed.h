#pragma once
// How a throughput phase turns its byte samples into one speed, leaving the slow start out.

#include <cstdint>
#include <optional>
#include <vector>

namespace mrv {

struct Sample {
    double elapsed = 0.0;     // seconds since the phase's start
    std::uint64_t bytes = 0;  // total bytes moved by then
};

inline constexpr double MAX_SPEED_MBPS = 100000.0;
inline constexpr double PEAK_WINDOW_SECONDS = 1.5;

// Mbit/s of `bytes` over `seconds`.
double mbps(double bytes, double seconds);

// The best speed over any stretch of samples just shorter than `width` (the last sample before
// one `width` after the start), among the samples between `t_from` and `t_to`. Each stretch is
// charged one `round_trip` (seconds) more than it spans: on a long path the bytes arrive, and
// an upload's acknowledgements come back, in bunches up to a round trip's worth, and the best of
// many windows is the one that caught an extra bunch. On a short path the charge is nothing.
double peak_window(const std::vector<Sample>& samples, double t_from, double t_to, double width,
                   double round_trip = 0.0);

// The phase's speed: the average after the warm-up or the best window, whichever is higher; the
// whole-phase average when the warm-up never ended. `end_bytes` may exceed the last sample;
// `round_trip` is the path's, in seconds, as peak_window charges it.
double phase_speed(const std::vector<Sample>& samples, const std::optional<Sample>& warmup_mark,
                   double seconds, std::uint64_t end_bytes, double round_trip = 0.0);

// Whether the speed was still rising as the phase ended: each of its last TREND_WINDOWS windows
// after `t_from` (a second each, or a third of a shorter measured stretch) at least RISE_STEP
// faster than the one before. Such a phase had not filled the line yet.
inline constexpr int TREND_WINDOWS = 3;
inline constexpr double TREND_WINDOW_SECONDS = 1.0;
inline constexpr double RISE_STEP = 0.03;
bool still_rising(const std::vector<Sample>& samples, double t_from);

// Turns a phase's raw byte counts, taken by its sampling loop, into samples and tick speeds. The
// raw count may dip (an upload takes back what the server has not acknowledged yet); a phase's
// counted bytes never go down, so a dip holds the count until the raw count passes it again.
class PhaseSampler {
public:
    static constexpr double TICK_SECONDS = 0.15;

    explicit PhaseSampler(double warmup) : warmup_(warmup) {}

    // Records the raw count at `elapsed` seconds; returns the sample it became.
    const Sample& add(double elapsed, std::uint64_t raw_bytes);

    // Speed over the last stretch of at least TICK_SECONDS.
    double tick_speed() const { return tick_speed_; }
    std::uint64_t bytes() const { return counted_; }
    const std::vector<Sample>& samples() const { return samples_; }
    // The first sample at or after the warm-up, once there is one.
    const std::optional<Sample>& warmup_mark() const { return mark_; }

private:
    double warmup_;
    std::uint64_t counted_ = 0;
    std::vector<Sample> samples_;
    std::optional<Sample> mark_;
    Sample last_tick_;
    double tick_speed_ = 0.0;
};

}  // namespace mrv
