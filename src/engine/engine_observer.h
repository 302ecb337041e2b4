#pragma once
// Where the engine's reports go. Every call carries the number of the run it belongs to (0 for
// work outside a run), so that a receiver can drop the late reports of a run that is over. The
// calls come from the engine's threads; an observer hands them on to its own thread itself.

#include <cstdint>
#include <string>

#include "engine/engine_events.h"
#include "engine/result_record.h"

namespace mrv {

class EngineObserver {
public:
    virtual ~EngineObserver() = default;

    // A line for the status bar or the log ("Поиск оптимального сервера…").
    virtual void on_status(std::uint64_t /*run*/, const std::string& /*text*/) {}
    virtual void on_ping(std::uint64_t /*run*/, const PingResult& /*ping*/) {}
    virtual void on_phase(std::uint64_t /*run*/, Phase /*phase*/) {}
    virtual void on_tick(std::uint64_t /*run*/, const Tick& /*tick*/) {}
    virtual void on_phase_done(std::uint64_t /*run*/, const PhaseEnd& /*end*/) {}
    virtual void on_result(std::uint64_t /*run*/, const ResultRecord& /*record*/) {}
    virtual void on_failed(std::uint64_t /*run*/, const EngineFailure& /*failure*/) {}
};

}  // namespace mrv
