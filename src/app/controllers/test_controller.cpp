/*
 * Drives speed test runs from the window's thread and turns the engine's queued reports into its
 * own signals. start() gives each run a new number and launches it on a worker; each report is
 * checked against run_ when it is delivered. A record, a failure, a run end or the stop timer sets
 * run_ back to 0, and whichever comes first wins. A completed record goes on to the saver under a
 * result number. The catalogue and the location load separately, and a start needs a catalogue
 * that is not empty.
 */
#include "app/controllers/test_controller.h"

#include <QTimer>

#include <algorithm>

#include "app/controllers/background.h"
#include "app/controllers/schedule.h"
#include "engine/run_plan.h"
#include "engine/speed_test_engine.h"
#include "results/result_store.h"
#include "settings/settings.h"
#include "site/api_client.h"
#include "site/server_json.h"

namespace mrv::app {

// saver_ is built from the members site_, config_ and background_, since the shared pointers among
// the parameters have been moved from by then. Those members must stay declared before it.
TestController::TestController(std::shared_ptr<Config> config, std::shared_ptr<ApiClient> site,
                               std::shared_ptr<SpeedTestEngine> engine,
                               std::shared_ptr<EngineBridge> bridge, Background& background,
                               QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      site_(std::move(site)),
      engine_(std::move(engine)),
      bridge_(std::move(bridge)),
      background_(background),
      saver_(site_, result_store_path(config_->dir()), background_) {
    pass_on(&EngineBridge::ping_measured, &TestController::ping_measured);
    pass_on(&EngineBridge::phase_started, &TestController::phase_started);
    pass_on(&EngineBridge::ticked, &TestController::ticked);
    pass_on(&EngineBridge::phase_finished, &TestController::phase_finished);
    on_end(&EngineBridge::result_ready, [this](const ResultRecord& record) { complete(record); });
    on_end(&EngineBridge::failed, [this](const EngineFailure& failure) {
        emit failed(QString::fromStdString(failure.text));
    });
    on_end(&EngineBridge::run_ended, [this](RunEnd end) { emit broke_off(end); });
    connect(&saver_, &ResultSaver::answered, this,
            [this](const SavedMeasurement& saved, std::uint64_t number) {
                // If result 2 completes while the answer for result 1 is still out, that answer
                // arrives with 1 against 2 and is dropped.
                if (number == results_) emit result_saved(saved);
            });
    connect(&saver_, &ResultSaver::kept, this, &TestController::result_kept);
}

// Queued even when a report is made on this thread (tests do), so that reports always arrive in
// the order they were made.
template <class Arg>
void TestController::pass_on(void (EngineBridge::*report)(std::uint64_t, Arg),
                             void (TestController::*signal)(Arg)) {
    connect(
        bridge_.get(), report, this,
        [this, signal](std::uint64_t run, Arg value) {
            // Checked on delivery, not when the report was made: a tick still queued when its run
            // ends is dropped.
            if (is_current(run)) emit(this->*signal)(value);
        },
        Qt::QueuedConnection);
}

template <class Arg, class Handler>
void TestController::on_end(void (EngineBridge::*report)(std::uint64_t, Arg), Handler handle) {
    connect(
        bridge_.get(), report, this,
        [this, handle](std::uint64_t run, Arg value) {
            if (!is_current(run)) return;
            // Cleared before the handler runs, so a slot that hears of the end sees running() as
            // false and can start the next run. It also lets only one end through: after a failure
            // of run 3, the run end reported for 3 no longer matches.
            run_ = 0;
            handle(value);
        },
        Qt::QueuedConnection);
}

void TestController::load_catalogue() {
    background_.run(
        "catalogue", this,
        [site = site_, key = Settings(config_).api_key()] { return site->fetch_catalogue(key); },
        [this](const ServerCatalogue& catalogue) { apply_catalogue(catalogue); });
}

void TestController::locate() {
    background_.run(
        "location", this, [site = site_] { return site->geo_city(); },
        [this](const Outcome<Geo>& answer) { apply_location(answer); });
}

void TestController::apply_location(const Outcome<Geo>& answer) {
    // Without an answer the location stays what it was.
    const Geo* geo = std::get_if<Geo>(&answer);
    if (!geo) return;
    geo_ = *geo;
    emit located(geo_);
}

void TestController::apply_catalogue(const ServerCatalogue& catalogue) {
    // An empty catalogue leaves the servers loaded earlier in place, here and in the engine, so
    // runs remain possible.
    if (catalogue.servers.empty()) {
        emit catalogue_failed(QString::fromStdString(catalogue.problem));
        return;
    }
    servers_ = catalogue.servers;
    engine_->set_servers(servers_);
    emit catalogue_loaded(servers_.size());
    take_kept_server();
}

void TestController::take_kept_server() {
    const std::optional<std::string> kept = Settings(config_).kept_server();
    if (!kept) return;
    const auto listed = std::find_if(servers_.begin(), servers_.end(), [&](const Server& server) {
        // Compared as text because select() keeps the id in its display_text form; both places
        // must use the same conversion.
        return display_text(server.id) == *kept;
    });
    if (listed == servers_.end()) {
        // The pick stays kept: a catalogue that lists the server again brings it back.
        selected_.reset();
        emit server_selected(selected_);
        emit kept_server_gone();
        return;
    }
    // Takes the entry from the new catalogue, so the next run uses the server's details as now
    // listed.
    selected_ = *listed;
    emit server_selected(selected_);
}

void TestController::select(const std::optional<Server>& server) {
    selected_ = server;
    Settings(config_).set_kept_server(server ? std::optional(display_text(server->id))
                                             : std::nullopt);
    emit server_selected(selected_);
}

void TestController::start() {
    if (running()) return;
    // No run begins here, and none follows by itself once the catalogue arrives: start() has to be
    // called again.
    if (servers_.empty()) {
        emit catalogue_missing();
        load_catalogue();
        locate();
        return;
    }
    // Counts from 1, since 0 stands for no run.
    run_ = ++runs_started_;
    // Each run gets a flag of its own. A worker still winding down from an earlier run holds the
    // old one, so a new start cannot turn its stop into a failure.
    stop_requested_ = std::make_shared<std::atomic<bool>>(false);
    emit started();
    // The run keeps the settings of this moment, whatever the settings dialog changes meanwhile.
    background_.start(
        "test", [engine = engine_, bridge = bridge_, stop = stop_requested_,
                 plan = plan_run(Settings(config_), {.server = selected_}), run = run_] {
            // A run with a record has reported its end already, through the engine.
            if (engine->run_test(plan, false, run)) return;
            bridge->report_run_end(run, stop->load() ? RunEnd::Stopped : RunEnd::Failed);
        });
}

void TestController::stop() {
    if (!running()) return;
    // Set before the cancel, so the worker finds it true when the cancelled run returns and
    // reports Stopped, not Failed.
    stop_requested_->store(true);
    engine_->cancel(run_);
    emit stopping();
    // The engine's own end of the run, should it come later, is of a run that is over by then.
    QTimer::singleShot(schedule::STOP_GRACE, this, [this, run = run_] {
        // If run 4 ended within the grace time and run 5 has begun, the timer still holds 4 and
        // leaves run 5 alone.
        if (!is_current(run)) return;
        run_ = 0;
        emit broke_off(RunEnd::Stopped);
    });
}

void TestController::abandon() {
    // Uses the last number given out, because run_ may already be 0 while that worker is still
    // busy. A count of 0 means no run was ever started.
    if (runs_started_ != 0) engine_->cancel(runs_started_);
}

void TestController::complete(const ResultRecord& record) {
    // Raised before saving, so the saver carries this result's own number and answers for earlier
    // ones stop matching.
    ++results_;
    emit completed(record);
    saver_.save(record, geo_, Settings(config_).device_id(), results_);
}

}  // namespace mrv::app
