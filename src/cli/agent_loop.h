#pragma once
// The monitoring agent's life: it beats and polls the site on its intervals, runs the site's
// commands one at a time in arrival order (and its own schedule between them), reports their
// results, rides out the site's faults with back-off and stops cleanly on a signal.

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/agent_command.h"
#include "cli/agent_figures.h"
#include "cli/agent_log.h"
#include "cli/agent_measurement.h"
#include "cli/agent_pace.h"
#include "cli/agent_schedule.h"
#include "cli/backoff.h"
#include "cli/busy_check.h"
#include "cli/data_budget.h"
#include "cli/listen_address.h"
#include "cli/metrics_server.h"
#include "settings/config.h"
#include "site/api_client.h"

namespace mrv::cli {

struct AgentOptions {
    std::string site;
    // Given on the command line or in the environment; the stored key when empty.
    std::string api_key;
    // A speed test of the agent's own this often (nominal time); none without --every.
    std::optional<std::chrono::milliseconds> every;
    // Each wait of the schedule drawn at random around `every` (--spread).
    bool spread = false;
    Pace pace;
    // GET /metrics served here; none without --metrics.
    std::optional<ListenAddress> metrics;
    // The same text kept in this file; none without --metrics-file.
    std::filesystem::path metrics_file;
    // Bytes the speed tests may move a calendar month; no limit without --data-budget.
    std::optional<std::uint64_t> data_budget;
    LogFormat log_format = LogFormat::Human;  // --log-format
    // Scheduled tests wait while the line carries more than this percentage of the last speeds
    // (--skip-when-busy); none without it.
    std::optional<int> skip_when_busy;
    // The interface whose traffic counts (--busy-interface); every one up but loopback when empty.
    std::string busy_interface;
};

class AgentLoop {
public:
    // `stop` is set (by a signal handler) when the agent is to end.
    AgentLoop(std::shared_ptr<Config> config, AgentOptions options, const std::atomic<bool>& stop);

    // Runs until `stop` or a fault that needs a person; the exit status.
    int run();

private:
    using Clock = std::chrono::steady_clock;
    enum class CallResult { Ok, Failed, Refused };

    // The key given at start, else the stored one.
    std::string api_key() const;
    // Registers with api_key() and logs `done` or `failed` with the reason; whether it worked.
    bool bind(const std::string& done, const std::string& failed);
    // Binds the agent with the key when it has no token; the exit status when it cannot.
    std::optional<int> register_if_unbound();
    // After a 401: registers with the key; false when there is none or the site refuses.
    bool register_again();
    // Each call's outcome goes through settle(), which backs off or re-registers; false when
    // the agent must stop (exit_ is set then).
    bool settle(CallResult result, const std::string& what, const ApiReply& reply);
    // Logs the failed call and waits the back-off's next interval before calling the site again.
    void back_off(const std::string& what, const ApiReply& reply);
    // A 401 before the token from the last registration has served a call: a failure like any
    // other, until a few in a row stop the agent.
    bool refused_new_token(const std::string& what, const ApiReply& reply);
    bool heartbeat();
    bool poll();
    // A finished measurement: its report joins those waiting to be sent, which are sent then.
    bool report(const MeasureOutcome& outcome, const std::optional<AgentCommand>& command);
    // Sends the waiting reports in order until one fails; false when the agent must stop.
    bool send_reports();
    void send_status(const AgentCommand& command, CommandStatus status,
                     const std::string& error = "", const std::optional<Json>& result = {});
    void start_next(Clock::time_point now);
    // The site's word for a call that reached it, or failed to.
    static CallResult classify(const ApiReply& reply);
    Json heartbeat_info() const;
    // Whether the site may be called for what falls due at `when`: it has come, the agent is
    // not backing off and no stop has been asked for.
    bool due(Clock::time_point when) const;
    // When the loop has something to do next, a finished measurement or a stop aside.
    Clock::time_point next_wake() const;
    // Sleeps in short steps until `until`, a stop or the end of the measurement.
    void wait_until(Clock::time_point until) const;
    void shut_down();
    // The next scheduled run `wait` (nominal) after `from`; a spread schedule says when.
    void schedule_after(Clock::time_point from, std::chrono::milliseconds wait);
    // Whether a speed test fits the data budget; when not, counts the refusal and says it in
    // the log for a command, once for the schedule.
    bool within_budget(const std::optional<AgentCommand>& command);
    // The speeds of the last speed test of this run, if any.
    std::optional<LastSpeeds> last_speeds() const;
    // Starts the metrics server when asked for; false (and the log says why) when it cannot.
    bool start_metrics();
    // Hands the figures to the metrics server and the metrics file.
    void publish();

    std::shared_ptr<Config> config_;
    AgentOptions options_;
    const std::atomic<bool>& stop_;
    ApiClient client_;
    AgentLog log_;
    AgentMeasurement measurement_;
    Backoff backoff_;
    std::optional<AgentSchedule> schedule_;
    std::optional<DataBudget> budget_;
    std::optional<BusyCheck> busy_;
    // The schedule's refusal is said once, until the budget allows a run again.
    bool schedule_refusal_said_ = false;
    const Clock::time_point started_ = Clock::now();

    // A result on its way to the site: kept until the site has it, through outages.
    struct Report {
        Json payload;
        std::optional<AgentCommand> command;
        std::string what;  // for the log: which command, or the schedule
    };

    std::deque<AgentCommand> queue_;
    std::deque<Report> unsent_;
    std::set<std::string> seen_ids_;  // JSON texts of every command id received
    // The command being measured; none while idle or during a scheduled run.
    std::optional<AgentCommand> current_;
    std::optional<ResultRecord> last_record_;
    AgentFigures figures_;
    std::unique_ptr<MetricsServer> metrics_;
    // Said once until it is written again: each figure would say it anew.
    bool metrics_file_failed_ = false;

    Clock::time_point next_heartbeat_;
    Clock::time_point next_poll_;
    // When the schedule next needs the loop: a test falls due, or the line's sample ends.
    Clock::time_point next_scheduled_;
    Clock::time_point quiet_until_;  // no calls to the site before this: backing off
    // The token comes from a registration of this run and no call has succeeded with it yet.
    bool token_is_new_ = false;
    int new_token_refusals_ = 0;
    int exit_ = 0;
};

// "agent run": holds the data folder's lock, then runs the loop; the exit status.
int agent_run(const std::shared_ptr<Config>& config, const AgentOptions& options,
              const std::atomic<bool>& stop);

}  // namespace mrv::cli
