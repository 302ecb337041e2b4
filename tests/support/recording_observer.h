#pragma once
// Records the engine's reports for the tests, in the shape the tests compare: a kind ("tick",
// "error", ...), the values in order, and the run's number.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_observer.h"
#include "util/json.h"

namespace mrv::test {

struct Report {
    std::string kind;
    Json args = Json::array();
    std::uint64_t run = 0;
};

class RecordingObserver : public EngineObserver {
public:
    void on_status(std::uint64_t run, const std::string& text) override;
    void on_ping(std::uint64_t run, const PingResult& ping) override;
    void on_phase(std::uint64_t run, Phase phase) override;
    void on_tick(std::uint64_t run, const Tick& tick) override;
    void on_phase_done(std::uint64_t run, const PhaseEnd& end) override;
    void on_result(std::uint64_t run, const ResultRecord& record) override;
    void on_failed(std::uint64_t run, const EngineFailure& failure) override;

    // The oldest report not taken yet, waiting up to `timeout` for one.
    std::optional<Report> pop_for(std::chrono::milliseconds timeout);

private:
    friend std::vector<Report> drain(RecordingObserver& observer);
    void record(Report report);

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Report> reports_;
};

// Every report not taken yet.
std::vector<Report> drain(RecordingObserver& observer);
std::vector<std::string> kinds(const std::vector<Report>& reports);

}  // namespace mrv::test
