/*
 * Turns each engine callback into a Report and queues it for a test to read. The on_ methods pack
 * their values into a JSON array, in the order tests compare, and pass it to record(), which
 * appends it under the lock and wakes a waiter. A test takes reports one at a time with pop_for()
 * or all at once with drain(), and either way they leave the queue in order of arrival.
 */
#include "support/recording_observer.h"

#include "site/result_record_json.h"

namespace mrv::test {
namespace {

const char* phase_name(Phase phase) {
    return phase == Phase::Download ? "download" : "upload";
}

}  // namespace

void RecordingObserver::on_status(std::uint64_t run, const std::string& text) {
    record({"status", Json::array({text}), run});
}

void RecordingObserver::on_ping(std::uint64_t run, const PingResult& ping) {
    record({"ping", Json::array({ping.ping, ping.jitter}), run});
}

void RecordingObserver::on_phase(std::uint64_t run, Phase phase) {
    record({"phase", Json::array({phase_name(phase)}), run});
}

void RecordingObserver::on_tick(std::uint64_t run, const Tick& tick) {
    record(
        {"tick",
         Json::array({phase_name(tick.phase), tick.mbps, tick.progress, tick.elapsed, tick.bytes}),
         run});
}

void RecordingObserver::on_phase_done(std::uint64_t run, const PhaseEnd& end) {
    record({"phase_done", Json::array({phase_name(end.phase), end.mbps}), run});
}

void RecordingObserver::on_result(std::uint64_t run, const ResultRecord& result) {
    record({"result", Json::array({to_json(result)}), run});
}

// Recorded under the kind "error", not "failed", and only the failure's text is kept.
void RecordingObserver::on_failed(std::uint64_t run, const EngineFailure& failure) {
    record({"error", Json::array({failure.text}), run});
}

// The condition is checked before waiting and after each wake-up, so a report already queued
// returns at once and a spurious wake-up doesn't end the wait. Empty on time-out.
std::optional<Report> RecordingObserver::pop_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this] { return !reports_.empty(); })) return {};
    Report report = std::move(reports_.front());
    reports_.pop_front();
    return report;
}

void RecordingObserver::record(Report report) {
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
    }
    // Notified after the lock is released, so the woken thread needn't wait for it.
    arrived_.notify_one();
}

std::vector<Report> drain(RecordingObserver& observer) {
    std::lock_guard lock(observer.mutex_);
    std::vector<Report> reports(std::make_move_iterator(observer.reports_.begin()),
                                std::make_move_iterator(observer.reports_.end()));
    // The moved-from reports are still in the queue and must be cleared.
    observer.reports_.clear();
    return reports;
}

std::vector<std::string> kinds(const std::vector<Report>& reports) {
    std::vector<std::string> result;
    for (const auto& report : reports) result.push_back(report.kind);
    return result;
}

}  // namespace mrv::test
