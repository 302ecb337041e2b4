#pragma once
// Hands the engine's reports to the window's event queue, in the order they were made and on the
// same queue as the window's own workers, so that a run's end never overtakes its last reports.

#include <memory>

#include "app/event_queue.h"
#include "engine/engine_observer.h"

namespace mrv::app {

class EngineQueueObserver : public EngineObserver {
public:
    explicit EngineQueueObserver(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

    void on_status(std::uint64_t run, const std::string& text) override;
    void on_ping(std::uint64_t run, const PingResult& ping) override;
    void on_phase(std::uint64_t run, Phase phase) override;
    void on_tick(std::uint64_t run, const Tick& tick) override;
    void on_phase_done(std::uint64_t run, const PhaseEnd& end) override;
    void on_result(std::uint64_t run, const ResultRecord& record) override;
    void on_failed(std::uint64_t run, const EngineFailure& failure) override;

private:
    std::shared_ptr<EventQueue> queue_;
};

}  // namespace mrv::app
