#pragma once
// The engine's reports as Qt signals. The engine calls the observer on its own threads; the bridge
// re-emits every call as a signal with a typed argument, and queued connections carry them to the
// window's thread in the order they were made. The end of a run that produced no record (stopped,
// or failed) is announced through the same bridge by the thread that ran it, after the engine's
// last report, so that it never overtakes them.

#include <QObject>

#include <cstdint>
#include <string>

#include "engine/engine_observer.h"

namespace mrv::app {

// How a run that produced no record ended.
enum class RunEnd {
    Stopped,  // the user stopped it
    Failed,   // it broke off; the engine may have said why already
};

class EngineBridge : public QObject, public EngineObserver {
    Q_OBJECT

public:
    explicit EngineBridge(QObject* parent = nullptr);

    void on_ping(std::uint64_t run, const PingResult& ping) override;
    void on_phase(std::uint64_t run, Phase phase) override;
    void on_tick(std::uint64_t run, const Tick& tick) override;
    void on_phase_done(std::uint64_t run, const PhaseEnd& end) override;
    void on_result(std::uint64_t run, const ResultRecord& record) override;
    void on_failed(std::uint64_t run, const EngineFailure& failure) override;
    // Called by the thread that ran `run` once the run is over without a record.
    void report_run_end(std::uint64_t run, RunEnd end);

signals:
    void ping_measured(std::uint64_t run, const mrv::PingResult& ping);
    void phase_started(std::uint64_t run, mrv::Phase phase);
    void ticked(std::uint64_t run, const mrv::Tick& tick);
    void phase_finished(std::uint64_t run, const mrv::PhaseEnd& end);
    void result_ready(std::uint64_t run, const mrv::ResultRecord& record);
    void failed(std::uint64_t run, const mrv::EngineFailure& failure);
    void run_ended(std::uint64_t run, mrv::app::RunEnd end);
};

}  // namespace mrv::app
