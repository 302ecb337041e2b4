#pragma once
// When the agent's own speed tests fall. A fixed interval from the start makes the thousands of
// agents one deployment starts measure at the same second; spread, each wait is drawn at random
// instead: exponential, clamped to [0.1, 2.5] times the interval, after a first wait anywhere
// within one interval.

#include <chrono>
#include <cstdint>
#include <random>

namespace mrv::cli {

class AgentSchedule {
public:
    AgentSchedule(std::chrono::milliseconds every, bool spread, std::uint64_t seed);

    // The wait before the first run, from the start.
    std::chrono::milliseconds first();
    // The wait from a run's start to the next one's.
    std::chrono::milliseconds next();

    std::chrono::milliseconds every() const { return every_; }
    bool spread() const { return spread_; }

    static constexpr double SHORTEST_SHARE = 0.1;
    static constexpr double LONGEST_SHARE = 2.5;

private:
    std::chrono::milliseconds every_;
    bool spread_;
    std::mt19937_64 random_;
};

}  // namespace mrv::cli
