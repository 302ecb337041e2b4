#pragma once
// The engine's reports as JSON lines while a run goes, for dashboards and wrappers: one object a
// line, each with "event" first and "schema" last. Reports come from the engine's threads.

#include <mutex>
#include <ostream>

#include "engine/engine_observer.h"
#include "util/json.h"

namespace mrv::cli {

class ProgressEvents : public EngineObserver {
public:
    explicit ProgressEvents(std::ostream& out) : out_(out) {}

    // {"event": "ping", "ping_ms", "jitter_ms"}
    void on_ping(std::uint64_t run, const PingResult& ping) override;
    // {"event": "phase", "phase": "download" | "upload"}
    void on_phase(std::uint64_t run, Phase phase) override;
    // {"event": "tick", "phase", "mbps", "elapsed_s", "progress" (0..1), "bytes"}
    void on_tick(std::uint64_t run, const Tick& tick) override;
    // {"event": "phase_done", "phase", "mbps", "loaded_latency": {"median", "p90", "probes"}}
    void on_phase_done(std::uint64_t run, const PhaseEnd& end) override;
    // {"event": "result", "record": the record as the output prints it}
    void on_result(std::uint64_t run, const ResultRecord& record) override;

private:
    void write(Json event);

    std::ostream& out_;
    std::mutex mutex_;
};

}  // namespace mrv::cli
