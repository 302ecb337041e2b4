#pragma once
// How probe times become a ping and a jitter, and the figures of their spread.

#include <utility>
#include <vector>

#include "engine/engine_events.h"

namespace mrv {

// The middle value of the sorted times (the upper one of an even count) — used for the quick
// comparison of servers as well as for ping.
double middle_value(std::vector<double> values);

// Ping is the middle value; jitter the mean gap between neighbours of the sorted times, which
// is (largest - smallest) / (count - 1), and 0 for a single time. `values` must not be empty.
std::pair<double, double> ping_and_jitter(std::vector<double> values);

// The median of sorted, non-empty `sorted` (the mean of the middle two of an even count).
double sorted_median(const std::vector<double>& sorted);
// The `percent`th percentile of sorted, non-empty `sorted` by nearest rank.
double nearest_rank(const std::vector<double>& sorted, int percent);

// The quickest, the median and the slowest of `values`, rounded half to even to two decimals;
// no figures for none.
PingSpread ping_spread(std::vector<double> values);

}  // namespace mrv
