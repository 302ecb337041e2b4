#include "cli/agent_schedule.h"

#include <algorithm>
#include <cmath>

namespace mrv::cli {
namespace {

// The mean of an exponential wait of mean `scale` clamped to [a, b]: a + scale (e^(-a/scale) -
// e^(-b/scale)).
double clamped_mean(double scale) {
    constexpr double A = AgentSchedule::SHORTEST_SHARE;
    constexpr double B = AgentSchedule::LONGEST_SHARE;
    return A + scale * (std::exp(-A / scale) - std::exp(-B / scale));
}

// Clamping takes more from the long tail than it adds at the short end: an exponential of the
// interval's own mean would wait about 8 % less than the interval on average, and measure that
// much more often than asked. Its mean is stretched so that the clamped waits average one
// interval (about 1.1137 intervals).
double stretched_scale() {
    double low = 1.0;
    double high = 2.0;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (clamped_mean(middle) < 1.0 ? low : high) = middle;
    }
    return (low + high) / 2;
}

}  // namespace

AgentSchedule::AgentSchedule(std::chrono::milliseconds every, bool spread, std::uint64_t seed)
    : every_(every), spread_(spread), random_(seed) {}

std::chrono::milliseconds AgentSchedule::first() {
    // A restart does not measure at once: the first run waits a whole interval, or a random
    // part of one.
    if (!spread_) return every_;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    return std::chrono::milliseconds(
        static_cast<long long>(share(random_) * static_cast<double>(every_.count())));
}

std::chrono::milliseconds AgentSchedule::next() {
    if (!spread_) return every_;
    static const double scale = stretched_scale();
    std::exponential_distribution<double> wait(1.0 / scale);
    const double share = std::clamp(wait(random_), SHORTEST_SHARE, LONGEST_SHARE);
    return std::chrono::milliseconds(std::llround(share * static_cast<double>(every_.count())));
}

}  // namespace mrv::cli
