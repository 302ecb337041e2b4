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
// charged `charge` seconds more than it spans.
double peak_window(const std::vector<Sample>& samples, double t_from, double t_to, double width,
                   double charge = 0.0);

// The round trips of the path that a best window is charged. The counts are what TCP delivered
// in order (read by the receiver, acknowledged back to the sender): a lost segment holds back
// everything behind it on its connection until the resent one arrives, a round trip at best, a
// time-out (200 ms at the least, ten round trips of a 20 ms path) when the resent one is lost
// too, and then releases it at once. A window that starts while bytes are held back counts bytes
// that crossed the line before it, and of many windows the best is the one that caught the most:
// on 20 and 100 ms paths with a deep queue that read 8-15 % above what the line carried. Charged
// this much, a best window on such a path only wins over the average when the line was really
// faster for a while; on a short path the charge is nothing and the best window rides over a dip
// of the line as before.
inline constexpr double HELD_BACK_ROUND_TRIPS = 10.0;

// The phase's speed: the average after the warm-up or the best window, whichever is higher; the
// whole-phase average when the warm-up never ended. Only the samples count: bytes moved after
// the last one came after the phase's time. `round_trip` is the path's, in seconds; each best
// window is charged HELD_BACK_ROUND_TRIPS of it.
double phase_speed(const std::vector<Sample>& samples, const std::optional<Sample>& warmup_mark,
                   double seconds, double round_trip = 0.0);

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
