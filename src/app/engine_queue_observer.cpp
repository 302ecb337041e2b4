/*
 * Turns each engine report into an event made of a kind and a JSON array, and pushes it to the
 * shared queue. The values are copied into the JSON, so an event does not depend on the engine's
 * objects after the call.
 */
#include "app/engine_queue_observer.h"

#include "site/result_record_json.h"

namespace mrv::app {

void EngineQueueObserver::on_status(std::uint64_t run, const std::string& text) {
    queue_->push({"status", Json::array({text}), run});
}

void EngineQueueObserver::on_ping(std::uint64_t run, const PingResult& ping) {
    queue_->push({"ping", Json::array({ping.ping, ping.jitter}), run});
}

void EngineQueueObserver::on_phase(std::uint64_t run, Phase phase) {
    queue_->push({"phase", Json::array({phase_name(phase)}), run});
}

void EngineQueueObserver::on_tick(std::uint64_t run, const Tick& tick) {
    // The arguments have no names, so a reader of the queue depends on this order: phase, speed,
    // progress, elapsed, bytes.
    queue_->push(
        {"tick",
         Json::array({phase_name(tick.phase), tick.mbps, tick.progress, tick.elapsed, tick.bytes}),
         run});
}

void EngineQueueObserver::on_phase_done(std::uint64_t run, const PhaseEnd& end) {
    queue_->push({"phase_done", Json::array({phase_name(end.phase), end.mbps}), run});
}

void EngineQueueObserver::on_result(std::uint64_t run, const ResultRecord& record) {
    queue_->push({"result", Json::array({to_json(record)}), run});
}

void EngineQueueObserver::on_failed(std::uint64_t run, const EngineFailure& failure) {
    queue_->push({"error", Json::array({failure.text}), run});
}

}  // namespace mrv::app
