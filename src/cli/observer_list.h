#pragma once
// Hands each of the engine's reports to several observers in turn, for a run that both draws its
// progress line and writes its progress events.

#include <memory>
#include <vector>

#include "engine/engine_observer.h"

namespace mrv::cli {

class ObserverList : public EngineObserver {
public:
    explicit ObserverList(std::vector<std::shared_ptr<EngineObserver>> observers)
        : observers_(std::move(observers)) {}

    void on_status(std::uint64_t run, const std::string& text) override;
    void on_ping(std::uint64_t run, const PingResult& ping) override;
    void on_phase(std::uint64_t run, Phase phase) override;
    void on_tick(std::uint64_t run, const Tick& tick) override;
    void on_phase_done(std::uint64_t run, const PhaseEnd& end) override;
    void on_result(std::uint64_t run, const ResultRecord& record) override;
    void on_failed(std::uint64_t run, const EngineFailure& failure) override;

private:
    const std::vector<std::shared_ptr<EngineObserver>> observers_;
};

}  // namespace mrv::cli
