/*
 * Computes each retry wait from the number of failures since the last reset().
 */
#include "cli/backoff.h"

#include <algorithm>

namespace mrv::cli {

std::chrono::milliseconds Backoff::next() {
    constexpr int DOUBLINGS = 5;  // 15 s · 2⁵ passes five minutes
    // The cap keeps the shift small however many failures pile up: 15, 30, 60, 120, 240 s, then
    // 480 s cut to 300 s.
    const int doublings = std::min(failures_, DOUBLINGS);
    ++failures_;
    const auto full = std::min(FIRST_RETRY * (1 << doublings), LONGEST_RETRY);
    std::uniform_real_distribution<double> cut(0.0, 0.2);
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(full.count()) * (1.0 - cut(random_))));
}

}  // namespace mrv::cli
