#pragma once
// The engine's reports as Qt signals. The engine calls the observer on its own threads; the bridge
// keeps every call in a batch and re-emits the batch on the window's thread, each call as a signal
// with a typed argument, in the order they were made. One batch a display frame at most: the
// window's thread is woken once for all the reports that came meanwhile, not once a report. The
// end of a run that produced no record (stopped, or failed) is announced through the same bridge
// by the thread that ran it, after the engine's last report, so that it never overtakes them.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
    // Batches are handed over no more often than the display draws a frame.
    static constexpr std::chrono::milliseconds BATCH_INTERVAL{33};

    // Lives on the window's thread: the batches are emitted there.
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

private:
    // Adds an emission to the batch; the first of a batch asks the window's thread to hand it over.
    void keep(std::function<void()> emission);
    // On the window's thread: emits the batch, or waits for the rest of the frame first.
    void hand_over();

    std::mutex batch_mutex_;  // guards batch_ and handover_asked_
    std::vector<std::function<void()>> batch_;
    bool handover_asked_ = false;
    QElapsedTimer since_handover_;  // the window's thread only, as is the timer
    QTimer frame_rest_;
};

}  // namespace mrv::app
