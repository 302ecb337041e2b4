#include "engine/latency_stats.h"

#include <algorithm>

#include "util/format.h"

namespace mrv {

double middle_value(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::pair<double, double> ping_and_jitter(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double jitter =
        values.size() > 1 ? (values.back() - values.front()) / double(values.size() - 1) : 0.0;
    return {values[values.size() / 2], jitter};
}

double sorted_median(const std::vector<double>& sorted) {
    const std::size_t count = sorted.size();
    return count % 2 == 1 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2.0;
}

double nearest_rank(const std::vector<double>& sorted, int percent) {
    // In whole numbers: 0.9 * 20 in floating point is not quite 18.
    const std::size_t count = sorted.size();
    const std::size_t rank = (count * static_cast<std::size_t>(percent) + 99) / 100;
    return sorted[std::clamp<std::size_t>(rank, 1, count) - 1];
}

PingSpread ping_spread(std::vector<double> values) {
    PingSpread spread;
    spread.probes = static_cast<int>(values.size());
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.min = round_half_even(values.front(), 2);
    spread.median = round_half_even(sorted_median(values), 2);
    spread.max = round_half_even(values.back(), 2);
    return spread;
}

}  // namespace mrv
