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

class Pace {
public:
    // `speed`: nominal time passing per real time; 1 outside tests.
    explicit Pace(double speed = 1.0) : speed_(speed) {}

    // The real time that `nominal` takes at this pace.
    std::chrono::milliseconds real(std::chrono::milliseconds nominal) const {
        return std::chrono::milliseconds(
            static_cast<long long>(static_cast<double>(nominal.count()) / speed_));
    }

private:
    double speed_;
};

// Tests live the agent's minutes in milliseconds: MIRAVEL_AGENT_PACE is how many times faster
// than real time its intervals pass (1 to 100000). Real time when unset; none when it is set to
// anything else. Not meant for use outside tests.
std::optional<Pace> pace_from_environment();

}  // namespace mrv::cli
