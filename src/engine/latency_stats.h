#pragma once
// How probe times become a ping and a jitter.

#include <utility>
#include <vector>

namespace mrv {

// The middle value of the sorted times (the upper one of an even count) — used for the quick
// comparison of servers as well as for ping.
double middle_value(std::vector<double> values);

// Ping is the middle value; jitter the mean gap between neighbours of the sorted times, which
// is (largest - smallest) / (count - 1), and 0 for a single time. `values` must not be empty.
std::pair<double, double> ping_and_jitter(std::vector<double> values);

}  // namespace mrv
