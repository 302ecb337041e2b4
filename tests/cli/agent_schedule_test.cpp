// The agent's spread schedule, drawn from seeded generators: waits that average the interval
// asked for and keep within their bounds, and a first wait within one interval.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "cli/agent_schedule.h"

namespace mrv::cli {
namespace {

using namespace std::chrono_literals;

TEST(AgentSchedule, SpreadWaitsAverageTheIntervalWithinTheirBounds) {
    constexpr std::chrono::milliseconds EVERY = 30min;
    for (const std::uint64_t seed : {1ULL, 2ULL, 12345ULL}) {
        AgentSchedule schedule(EVERY, true, seed);
        constexpr int DRAWS = 100000;
        double sum = 0;
        auto shortest = std::chrono::milliseconds::max();
        auto longest = std::chrono::milliseconds::min();
        for (int i = 0; i < DRAWS; ++i) {
            const auto wait = schedule.next();
            sum += static_cast<double>(wait.count());
            shortest = std::min(shortest, wait);
            longest = std::max(longest, wait);
        }
        EXPECT_NEAR(sum / DRAWS / static_cast<double>(EVERY.count()), 1.0, 0.02) << seed;
        // Both bounds are reached: the draws are clamped, not merely narrow.
        EXPECT_EQ(shortest, EVERY / 10) << seed;
        EXPECT_EQ(longest, EVERY * 5 / 2) << seed;
        auto first = std::chrono::milliseconds::max();
        auto last_first = std::chrono::milliseconds::min();
        for (int i = 0; i < 1000; ++i) {
            AgentSchedule fresh(EVERY, true, seed * 1000 + static_cast<std::uint64_t>(i));
            const auto wait = fresh.first();
            first = std::min(first, wait);
            last_first = std::max(last_first, wait);
        }
        EXPECT_GE(first, 0ms);
        EXPECT_LT(first, EVERY / 50) << "the first waits cover the interval's start";
        EXPECT_LT(last_first, EVERY);
        EXPECT_GT(last_first, EVERY * 49 / 50) << "and its end";
    }
}

TEST(AgentSchedule, AFixedScheduleWaitsTheIntervalEachTime) {
    AgentSchedule schedule(5min, false, 7);
    EXPECT_EQ(schedule.first(), 5min);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(schedule.next(), 5min);
}

}  // namespace
}  // namespace mrv::cli
