#include "app/controllers/test_controller.h"

#include "app/controllers/background.h"
#include "engine/speed_test_engine.h"

namespace mrv::app {

TestController::TestController(std::shared_ptr<SpeedTestEngine> engine,
                               std::shared_ptr<EngineBridge> bridge, Background& background,
                               QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      bridge_(std::move(bridge)),
      background_(background) {
    pass_on(&EngineBridge::ping_measured, &TestController::ping_measured);
    pass_on(&EngineBridge::phase_started, &TestController::phase_started);
    pass_on(&EngineBridge::ticked, &TestController::ticked);
    pass_on(&EngineBridge::phase_finished, &TestController::phase_finished);
    on_end(&EngineBridge::result_ready,
           [this](const ResultRecord& record) { emit completed(record); });
    on_end(&EngineBridge::failed, [this](const EngineFailure& failure) {
        emit failed(QString::fromStdString(failure.text));
    });
    on_end(&EngineBridge::run_ended, [this](RunEnd end) { emit broke_off(end); });
}

// Queued even when a report is made on this thread (tests do), so that reports always arrive in
// the order they were made.
template <class Arg>
void TestController::pass_on(void (EngineBridge::*report)(std::uint64_t, Arg),
                             void (TestController::*signal)(Arg)) {
    connect(
        bridge_.get(), report, this,
        [this, signal](std::uint64_t run, Arg value) {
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
            run_ = 0;
            handle(value);
        },
        Qt::QueuedConnection);
}

bool TestController::start(RunPlan plan) {
    if (running()) return false;
    run_ = ++runs_started_;
    stop_requested_ = std::make_shared<std::atomic<bool>>(false);
    emit started();
    background_.start("test", [engine = engine_, bridge = bridge_, stop = stop_requested_,
                               plan = std::move(plan), run = run_] {
        // A run with a record has reported its end already, through the engine.
        if (engine->run_test(plan, false, run)) return;
        bridge->report_run_end(run, stop->load() ? RunEnd::Stopped : RunEnd::Failed);
    });
    return true;
}

void TestController::stop() {
    if (!running()) return;
    stop_requested_->store(true);
    engine_->cancel(run_);
    emit stopping();
}

void TestController::abandon() {
    if (runs_started_ != 0) engine_->cancel(runs_started_);
}

}  // namespace mrv::app
