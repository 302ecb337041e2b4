#pragma once
// Latency under load: round trips to the test server taken while a throughput phase fills the
// line, the delay a call feels while something downloads.

#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_events.h"
#include "net/route.h"

namespace mrv {

class LoadedLatencyProber {
public:
    // Fewer round trips than this give no figures.
    static constexpr int MIN_PROBES = 10;
    static constexpr std::chrono::milliseconds INTERVAL{100};
    // A probe that does not connect within a second counts as one second.
    static constexpr double TIMEOUT_MS = 1000.0;

    // Starts timing TCP connects to the port of `address`, one every INTERVAL, on a thread of its
    // own (each connect is a round trip, as for the idle ping). Connects overlap: one that waits
    // for a lost SYN does not delay the next. The destructor stops the thread.
    LoadedLatencyProber(std::string address, Route route);
    LoadedLatencyProber(const LoadedLatencyProber&) = delete;
    LoadedLatencyProber& operator=(const LoadedLatencyProber&) = delete;

    // Stops probing (connects under way are abandoned and not counted) and sums up.
    LoadedLatency finish();

    // Median, 90th and 99th percentile (nearest rank) and the quickest of `round_trips` in ms,
    // rounded half to even to two decimals; no figures below MIN_PROBES.
    static LoadedLatency summarize(std::vector<double> round_trips);

private:
    void run(const std::stop_token& token);

    const std::string address_;
    const Route route_;
    std::mutex mutex_;
    std::vector<double> round_trips_;
    std::jthread thread_;  // last: it starts once the rest exists
};

}  // namespace mrv
