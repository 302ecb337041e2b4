#pragma once
// One speed test at a time on the window's side: starts a run of the engine on a worker, stops it,
// and passes on the reports of the run under way. Every report carries its run's number; those of
// a run that is over (stopped, failed, or replaced by the next) are dropped here, so the window
// only ever hears of the current run.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/controllers/engine_bridge.h"
#include "engine/engine_events.h"
#include "engine/result_record.h"
#include "engine/run_plan.h"
#include "engine/server.h"

namespace mrv {
class SpeedTestEngine;
}

namespace mrv::app {

class Background;

class TestController : public QObject {
    Q_OBJECT

public:
    // `bridge` is the engine's observer; `background` runs the engine's runs.
    TestController(std::shared_ptr<SpeedTestEngine> engine, std::shared_ptr<EngineBridge> bridge,
                   Background& background, QObject* parent = nullptr);

    // Starts a run of `plan`; false while one is under way.
    bool start(RunPlan plan);
    // Asks the run under way to stop; it ends with broke_off(Stopped) once the engine lets go.
    void stop();
    // Tells the latest run to end, also one already over here whose worker is still winding down;
    // for when the window goes.
    void abandon();

    bool running() const { return run_ != 0; }
    // The number of the run under way; 0 when none is.
    std::uint64_t run() const { return run_; }

signals:
    void started();
    void stopping();
    void ping_measured(const mrv::PingResult& ping);
    void phase_started(mrv::Phase phase);
    void ticked(const mrv::Tick& tick);
    void phase_finished(const mrv::PhaseEnd& end);
    // The run has ended with a record.
    void completed(const mrv::ResultRecord& record);
    // The run has ended: the engine failed and says why.
    void failed(const QString& text);
    // The run has ended without a record: stopped, or failed with nothing more to say.
    void broke_off(mrv::app::RunEnd end);

private:
    bool is_current(std::uint64_t run) const { return run != 0 && run == run_; }
    // Re-emits `report` as `signal` while its run is the current one.
    template <class Arg>
    void pass_on(void (EngineBridge::*report)(std::uint64_t, Arg),
                 void (TestController::*signal)(Arg));
    // Ends the current run when `report` is of it, then hands its value to `handle`.
    template <class Arg, class Handler>
    void on_end(void (EngineBridge::*report)(std::uint64_t, Arg), Handler handle);

    std::shared_ptr<SpeedTestEngine> engine_;
    std::shared_ptr<EngineBridge> bridge_;
    Background& background_;
    std::uint64_t run_ = 0;
    std::uint64_t runs_started_ = 0;
    // Set by stop(); read by the run's worker once the engine has let go.
    std::shared_ptr<std::atomic<bool>> stop_requested_;
};

}  // namespace mrv::app
