#include "engine/latency_stats.h"

#include <algorithm>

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

}  // namespace mrv
