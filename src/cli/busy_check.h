#pragma once
// --skip-when-busy: a scheduled speed test waits while others use the line. Before it, the
// interface's counters are sampled; traffic above a share of the last speeds in either direction
// postpones the test, a few times at most, so that a line that is never idle is still measured.
// Commands of the site never ask here: a person asked for them.

#include <chrono>
#include <optional>
#include <string>

#include "cli/agent_log.h"
#include "cli/agent_pace.h"
#include "cli/line_load.h"
#include "platform/interface_counters.h"

namespace mrv::cli {

// Long enough to even out a download's bursts, short enough not to keep the agent waiting. Real
// time at any pace: it measures traffic, which does not run faster in tests.
inline constexpr std::chrono::milliseconds BUSY_SAMPLE = 2s;
inline constexpr std::chrono::milliseconds BUSY_POSTPONEMENT = 5min;
inline constexpr int MOST_POSTPONEMENTS = 3;

class BusyCheck {
public:
    using Clock = std::chrono::steady_clock;

    // `percent` (1–100) of the last speeds; `interface`: the one to watch, or every one that is
    // up but loopback when empty.
    BusyCheck(int percent, std::string net_interface, Pace pace, const AgentLog& log);

    // Asked when a scheduled speed test is due, again at the time it returns: the line is being
    // sampled, or was busy and the test is postponed. Nothing: the test runs now. `last`: the
    // speeds of the agent's last speed test; without one nothing holds a test back.
    std::optional<Clock::time_point> hold(const std::optional<LastSpeeds>& last);
    // A measurement of the agent's own has begun: a sample under way would count its traffic.
    void drop_sample() { sample_.reset(); }

private:
    struct Sample {
        InterfaceCounters counters;
        Clock::time_point taken;
    };

    // The counters now; nothing (and the log says so once) when they cannot be read.
    std::optional<InterfaceCounters> read();
    // The test waits a postponement: the log says why.
    Clock::time_point postpone(const LineRate& rate, const LastSpeeds& last,
                               BusyDirection direction);
    // The traffic against the thresholds, for the log's text and its JSON fields.
    std::string load_text(const LineRate& rate, const LastSpeeds& last) const;
    Json load_fields(const LineRate& rate, const LastSpeeds& last) const;
    // Which interfaces the counters are of, for the log.
    std::string interface_text() const;

    int percent_;
    std::string interface_;
    Pace pace_;
    const AgentLog& log_;
    std::optional<Sample> sample_;
    int postponed_ = 0;  // of the test now due, one after another
    bool unreadable_said_ = false;
};

}  // namespace mrv::cli
