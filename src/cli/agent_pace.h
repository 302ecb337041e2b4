#pragma once
// The agent's intervals, and the pace at which it lives them. A pace faster than real time lets
// tests see minutes of schedules and back-off in a fraction of a second; everything the agent
// says and checks is in its own (nominal) time.

#include <chrono>
#include <optional>

namespace mrv::cli {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds HEARTBEAT_INTERVAL = 60s;
inline constexpr std::chrono::milliseconds POLL_INTERVAL = 15s;
inline constexpr std::chrono::milliseconds FIRST_RETRY = 15s;
inline constexpr std::chrono::milliseconds LONGEST_RETRY = 5min;
inline constexpr std::chrono::milliseconds SHORTEST_SCHEDULE = 5min;
// A speed test rarer than once a year watches nothing, and a year keeps every moment the agent
// reckons (now plus an interval, on a clock of 64-bit nanoseconds that holds about 292 years)
// far inside what its clock can hold.
inline constexpr std::chrono::milliseconds LONGEST_SCHEDULE = std::chrono::days(365);

class Pace {
public:
    // `speed`: nominal time passing per real time; 1 outside tests.
    explicit Pace(double speed = 1.0) : speed_(speed) {}

    // The real time that `nominal` takes at this pace, at most LONGEST_REAL: any pace and any
    // interval then give a wait that can be added to the clock's present.
    std::chrono::milliseconds real(std::chrono::milliseconds nominal) const {
        const double wait = static_cast<double>(nominal.count()) / speed_;
        if (!(wait < static_cast<double>(LONGEST_REAL.count()))) return LONGEST_REAL;
        return std::chrono::milliseconds(static_cast<long long>(wait));
    }

private:
    // A century: longer than any interval, and still far inside the clock's reach.
    static constexpr std::chrono::milliseconds LONGEST_REAL = std::chrono::days(100 * 365);
    double speed_;
};

// Tests live the agent's minutes in milliseconds: MIRAVEL_AGENT_PACE is how many times faster
// than real time its intervals pass (1 to 100000). Real time when unset; none when it is set to
// anything else. Not meant for use outside tests.
std::optional<Pace> pace_from_environment();

}  // namespace mrv::cli
