#pragma once
// The ranges and defaults of a measurement run, in one place: the settings fall back to the
// defaults, the engine holds a run to the ranges, and the command line and the agent refuse what
// lies outside them in texts built from the same numbers.

#include <chrono>

namespace mrv::run_limits {

// Each throughput phase: shorter leaves no time after the warm-up, longer only costs data.
inline constexpr std::chrono::seconds SHORTEST_PHASE{4};
inline constexpr std::chrono::seconds LONGEST_PHASE{30};
inline constexpr std::chrono::seconds DEFAULT_PHASE{10};

// Download connections; uploads derive theirs from it within the same range.
inline constexpr int FEWEST_CONNECTIONS = 2;
inline constexpr int MOST_CONNECTIONS = 96;
inline constexpr int DEFAULT_CONNECTIONS = 32;

}  // namespace mrv::run_limits
