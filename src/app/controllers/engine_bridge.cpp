/*
 * Gathers the engine's reports into batches and emits them as signals on the thread this object
 * lives in. Each callback stores an emission with its own copy of the arguments, and hand_over
 * later runs the stored emissions in the order they were kept. Batches are spaced by at least
 * BATCH_INTERVAL, so frequent ticks do not each cost an event.
 */
#include "app/controllers/engine_bridge.h"

#include <QMetaType>

#include "engine/result_record.h"
#include "util/format.h"
#include "util/log.h"

namespace mrv::app {

EngineBridge::EngineBridge(QObject* parent) : QObject(parent) {
    // Queued connections copy the arguments; their types must be known by name to the meta-type
    // system before the first report crosses threads.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<mrv::PingResult>("mrv::PingResult");
    qRegisterMetaType<mrv::Phase>("mrv::Phase");
    qRegisterMetaType<mrv::Tick>("mrv::Tick");
    qRegisterMetaType<mrv::PhaseEnd>("mrv::PhaseEnd");
    qRegisterMetaType<mrv::ResultRecord>("mrv::ResultRecord");
    qRegisterMetaType<mrv::EngineFailure>("mrv::EngineFailure");
    qRegisterMetaType<mrv::app::RunEnd>("mrv::app::RunEnd");
    // A repeating timer would keep calling hand_over after the delayed batch had gone.
    frame_rest_.setSingleShot(true);
    connect(&frame_rest_, &QTimer::timeout, this, &EngineBridge::hand_over);
}

// Only the first report of a batch asks for a hand-over; later ones just join it until the batch
// is taken.
void EngineBridge::keep(std::function<void()> emission) {
    {
        std::lock_guard lock(batch_mutex_);
        batch_.push_back(std::move(emission));
        if (handover_asked_) return;
        handover_asked_ = true;
    }
    QMetaObject::invokeMethod(this, &EngineBridge::hand_over, Qt::QueuedConnection);
}

// The first batch goes out at once. After that an early call only sets the timer: with an interval
// of 30 ms and 10 ms elapsed, it would rest for 20. The flag stays set meanwhile, so new reports
// join without asking again. The emissions run after the lock is released, so a slot that causes a
// new report does not deadlock.
void EngineBridge::hand_over() {
    if (since_handover_.isValid()) {
        const auto rest = BATCH_INTERVAL - std::chrono::milliseconds(since_handover_.elapsed());
        if (rest > std::chrono::milliseconds(0)) {
            frame_rest_.start(rest);
            return;
        }
    }
    since_handover_.start();
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(batch_mutex_);
        batch.swap(batch_);
        handover_asked_ = false;
    }
    for (const auto& emission : batch) emission();
}

void EngineBridge::on_ping(std::uint64_t run, const PingResult& ping) {
    keep([this, run, ping] { emit ping_measured(run, ping); });
}

void EngineBridge::on_phase(std::uint64_t run, Phase phase) {
    keep([this, run, phase] { emit phase_started(run, phase); });
}

void EngineBridge::on_tick(std::uint64_t run, const Tick& tick) {
    keep([this, run, tick] { emit ticked(run, tick); });
}

void EngineBridge::on_phase_done(std::uint64_t run, const PhaseEnd& end) {
    keep([this, run, end] { emit phase_finished(run, end); });
}

void EngineBridge::on_result(std::uint64_t run, const ResultRecord& record) {
    log_entry(LogCategory::Engine, LogLevel::Info,
              "замер " + std::to_string(run) + " (" + record.server + "): ↓ " +
                  format_speed(record.dl) + " · ↑ " + format_speed(record.ul) + " · " +
                  format_ms(record.ping) + " мс");
    keep([this, run, record] { emit result_ready(run, record); });
}

void EngineBridge::on_failed(std::uint64_t run, const EngineFailure& failure) {
    log_entry(LogCategory::Engine, LogLevel::Warning,
              "замер " + std::to_string(run) + " не удался: " + failure.text);
    keep([this, run, failure] { emit failed(run, failure); });
}

// Goes through the same batch as the other reports, so the end of a run cannot overtake a result
// kept before it.
void EngineBridge::report_run_end(std::uint64_t run, RunEnd end) {
    keep([this, run, end] { emit run_ended(run, end); });
}

}  // namespace mrv::app
