#include "engine/phase_speed.h"

#include <algorithm>

namespace mrv {

double mbps(double bytes, double seconds) {
    return bytes * 8.0 / seconds / 1'000'000.0;
}

double peak_window(const std::vector<Sample>& samples, double t_from, double t_to, double width,
                   double charge) {
    std::vector<Sample> kept;
    std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept),
                 [&](const Sample& s) { return s.elapsed >= t_from && s.elapsed <= t_to; });
    if (kept.size() < 2) return 0.0;
    double best = 0.0;
    std::size_t end = 0;
    for (std::size_t start = 0; start < kept.size(); ++start) {
        while (end < kept.size() && kept[end].elapsed - kept[start].elapsed < width) ++end;
        // Only a window that the samples fill to its width counts: the short ones left at the
        // end would turn the noise of a few samples into the phase's result.
        if (end == kept.size()) break;
        const std::size_t last = end - 1;
        if (last <= start) continue;
        const double span = kept[last].elapsed - kept[start].elapsed;
        if (span <= 0.05) continue;
        const double moved =
            static_cast<double>(kept[last].bytes) - static_cast<double>(kept[start].bytes);
        best = std::max(best, mbps(moved, span + charge));
    }
    return best;
}

double phase_speed(const std::vector<Sample>& samples, const std::optional<Sample>& warmup_mark,
                   double seconds, double round_trip) {
    const double end_time = std::max(samples.empty() ? seconds : samples.back().elapsed, 0.01);
    const std::uint64_t end_bytes = samples.empty() ? 0 : samples.back().bytes;
    double speed;
    if (!warmup_mark || end_time <= warmup_mark->elapsed + 0.05) {
        speed = mbps(static_cast<double>(end_bytes), end_time);
    } else {
        const double after_bytes = end_bytes > warmup_mark->bytes
                                       ? static_cast<double>(end_bytes - warmup_mark->bytes)
                                       : 0.0;
        const double after = mbps(after_bytes, end_time - warmup_mark->elapsed);
        const double peak = peak_window(samples, warmup_mark->elapsed, end_time,
                                        PEAK_WINDOW_SECONDS, HELD_BACK_ROUND_TRIPS * round_trip);
        speed = std::max(after, peak);
    }
    return std::min(speed, MAX_SPEED_MBPS);
}

namespace {

// The bytes moved by `t`, read between the samples around it.
double bytes_at(const std::vector<Sample>& samples, double t) {
    const auto after = std::lower_bound(samples.begin(), samples.end(), t,
                                        [](const Sample& s, double at) { return s.elapsed < at; });
    if (after == samples.end()) return static_cast<double>(samples.back().bytes);
    if (after == samples.begin() || after->elapsed == t) return static_cast<double>(after->bytes);
    const Sample& before = *(after - 1);
    const double share = (t - before.elapsed) / (after->elapsed - before.elapsed);
    return static_cast<double>(before.bytes) +
           share * (static_cast<double>(after->bytes) - static_cast<double>(before.bytes));
}

// Shorter windows than this say more about the sampling than about the line.
constexpr double SHORTEST_TREND_WINDOW = 0.3;

}  // namespace

bool still_rising(const std::vector<Sample>& samples, double t_from) {
    if (samples.size() < 2) return false;
    const double end = samples.back().elapsed;
    const double width = std::min(TREND_WINDOW_SECONDS, (end - t_from) / TREND_WINDOWS);
    if (width < SHORTEST_TREND_WINDOW) return false;
    double previous = 0.0;
    for (int i = TREND_WINDOWS; i > 0; --i) {
        const double from = end - i * width;
        const double speed = bytes_at(samples, from + width) - bytes_at(samples, from);
        if (i < TREND_WINDOWS && speed < previous * (1.0 + RISE_STEP)) return false;
        previous = speed;
    }
    return previous > 0.0;
}

const Sample& PhaseSampler::add(double elapsed, std::uint64_t raw_bytes) {
    counted_ = std::max(counted_, raw_bytes);
    if (elapsed - last_tick_.elapsed >= TICK_SECONDS) {
        tick_speed_ =
            mbps(static_cast<double>(counted_ - last_tick_.bytes), elapsed - last_tick_.elapsed);
        last_tick_ = {elapsed, counted_};
    }
    samples_.push_back({elapsed, counted_});
    if (!mark_ && elapsed >= warmup_) mark_ = samples_.back();
    return samples_.back();
}

}  // namespace mrv
