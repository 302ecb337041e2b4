#pragma once
// The agent's measurements, one at a time on a thread of their own, so that the agent keeps
// beating and polling while one runs and can cancel it at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/agent_command.h"
#include "cli/report.h"
#include "engine/result_record.h"
#include "engine/speed_test_engine.h"
#include "settings/config.h"
#include "util/json.h"

namespace mrv::cli {

// What a finished measurement gives: the figures to report, or why there are none.
struct MeasureOutcome {
    std::optional<ResultRecord> record;  // a speed test's, or a ping's (speeds zero)
    std::string error;
    // Bytes the speed test's phases moved; a failed one used the link too.
    std::uint64_t data_used = 0;
};

class AgentMeasurement {
public:
    AgentMeasurement(std::shared_ptr<Config> config, const std::string& site);
    ~AgentMeasurement();
    AgentMeasurement(const AgentMeasurement&) = delete;
    AgentMeasurement& operator=(const AgentMeasurement&) = delete;

    // Starts a speed test or a ping; only when none is running.
    void start(CommandKind kind, const MeasureParams& params);
    bool running() const { return worker_.joinable(); }
    bool finished() const { return finished_.load(); }
    // Waits for the measurement and returns what it gave; the next one may start afterwards.
    MeasureOutcome take();
    // Ends the running measurement within about a second; take() then reports it failed.
    void cancel();

private:
    MeasureOutcome measure(CommandKind kind, const MeasureParams& params);
    // The server the params name; nothing for the best of the catalogue. Throws
    // std::runtime_error when the catalogue lacks the named server.
    std::optional<Server> chosen_server(const MeasureParams& params);
    MeasureOutcome ping(const MeasureParams& params);

    std::shared_ptr<Config> config_;
    std::shared_ptr<ProgressLine> progress_;
    SpeedTestEngine engine_;
    std::uint64_t run_ = 0;
    std::atomic<bool> finished_{false};
    MeasureOutcome outcome_;
    std::thread worker_;
};

}  // namespace mrv::cli
