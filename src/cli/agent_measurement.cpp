/*
 * Runs one measurement at a time on a worker thread and hands its outcome back to the owner.
 * start() launches measure(), which runs either a ping or a full speed test on the shared engine
 * and turns exceptions into an outcome with an error text. The worker writes outcome_ and then
 * raises finished_; take() joins the thread before moving the outcome out, so each start() needs
 * its take() before the next one.
 */
#include "cli/agent_measurement.h"

#include <iostream>
#include <stdexcept>

#include "site/api_client.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/version.h"

namespace mrv::cli {

AgentMeasurement::AgentMeasurement(std::shared_ptr<Config> config, const std::string& site)
    : config_(config),
      // Nothing is drawn: the agent's log says what happened, and the engine's failure text is
      // read from here.
      progress_(std::make_shared<ProgressLine>(std::cerr, false)),
      engine_(config, progress_) {
    engine_.set_server_loader(catalogue_loader(config, site));
}

// A thread still joinable at destruction would terminate the process, so a running measurement is
// cancelled and then waited for.
AgentMeasurement::~AgentMeasurement() {
    if (worker_.joinable()) {
        engine_.cancel();
        worker_.join();
    }
}

void AgentMeasurement::start(CommandKind kind, const MeasureParams& params) {
    finished_.store(false);
    // Raised before the thread exists, so the worker passes the new number to run_test() and
    // cancel() names the same run.
    ++run_;
    worker_ = std::thread([this, kind, params] {
        outcome_ = measure(kind, params);
        // Set after outcome_ is written: whoever sees true finds the outcome complete.
        finished_.store(true);
    });
}

MeasureOutcome AgentMeasurement::take() {
    if (worker_.joinable()) worker_.join();
    finished_.store(false);
    return std::move(outcome_);
}

void AgentMeasurement::cancel() {
    engine_.cancel(run_);
    engine_.cancel();
}

// A full server in the parameters wins over an id; with neither, the result is empty and the
// choice is left to the caller.
std::optional<Server> AgentMeasurement::chosen_server(const MeasureParams& params) {
    if (params.server) return params.server;
    if (!params.server_id) return std::nullopt;
    for (const Server& server : engine_.load_servers(Settings(config_).api_key()))
        if (server.id == *params.server_id) return server;
    // Thrown on the worker and caught in measure(), where the text becomes the outcome's error.
    throw std::runtime_error("сервера " + params.server_id->json + " нет в каталоге");
}

MeasureOutcome AgentMeasurement::measure(CommandKind kind, const MeasureParams& params) {
    try {
        if (kind == CommandKind::Ping) return ping(params);
        std::optional<std::chrono::duration<double>> length;
        if (params.seconds) length = std::chrono::duration<double>(*params.seconds);
        const RunPlan plan = plan_run(Settings(config_), {.server = chosen_server(params),
                                                          .phase_length = length,
                                                          .connections = params.threads});
        std::optional<ResultRecord> record = engine_.run_test(plan, true, run_);
        // Read before the record is checked, so a failed test also reports the bytes it moved.
        const std::uint64_t used = engine_.last_run_bytes();
        if (record) return {std::move(record), "", used};
        const std::string failure = progress_->failure();
        return {std::nullopt, failure.empty() ? "замер не удался" : failure, used};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what()};
    }
}

MeasureOutcome AgentMeasurement::ping(const MeasureParams& params) {
    std::optional<Server> server = chosen_server(params);
    const IpFamily family = Settings(config_).ip_family();
    if (!server) {
        const auto best = engine_.find_best_server(
            engine_.load_servers(Settings(config_).api_key()), true, Route{.family = family});
        if (!best) return {std::nullopt, "нет доступного сервера для пинга"};
        server = best->server;
    }
    const std::optional<PingResult> latency =
        engine_.measure_ping(*server, Route{.family = family});
    // A zero round trip is no measurement either.
    if (!latency || latency->ping <= 0.0) return {std::nullopt, "сервер не ответил на пинг"};
    // The speeds are not set here: a ping fills in just the latency, server, time and version.
    ResultRecord record;
    record.ping = round_half_even(latency->ping, 2);
    record.jitter = round_half_even(latency->jitter, 2);
    record.server_id = server->id;
    record.server = server->name;
    record.server_url = server->address;
    record.timestamp = now_ts();
    record.version = APP_VERSION;
    return {record, ""};
}

}  // namespace mrv::cli
