#include "engine/loaded_latency.h"

#include <algorithm>
#include <cmath>

#include "engine/latency_probe.h"
#include "util/format.h"

namespace mrv {

LoadedLatencyProber::LoadedLatencyProber(std::string address, IpFamily family)
    : address_(std::move(address)),
      family_(family),
      thread_([this](std::stop_token token) { run(token); }) {}

LoadedLatencyProber::~LoadedLatencyProber() {
    stop();
}

void LoadedLatencyProber::stop() {
    abandon_.store(true);
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void LoadedLatencyProber::run(const std::stop_token& token) {
    while (!token.stop_requested()) {
        const auto next = std::chrono::steady_clock::now() + INTERVAL;
        const std::optional<double> ms =
            LatencyProbe::tcp_ping(address_, TIMEOUT_MS / 1000.0, &abandon_, family_);
        std::unique_lock lock(mutex_);
        if (abandon_.load()) return;
        round_trips_.push_back(ms.value_or(TIMEOUT_MS));
        wake_.wait_until(lock, token, next, [] { return false; });
    }
}

LoadedLatency LoadedLatencyProber::finish() {
    stop();
    std::lock_guard lock(mutex_);
    return summarize(round_trips_);
}

LoadedLatency LoadedLatencyProber::summarize(std::vector<double> round_trips) {
    LoadedLatency summary;
    summary.probes = static_cast<int>(round_trips.size());
    if (summary.probes < MIN_PROBES) return summary;
    std::sort(round_trips.begin(), round_trips.end());
    const std::size_t count = round_trips.size();
    const double median = count % 2 == 1
                              ? round_trips[count / 2]
                              : (round_trips[count / 2 - 1] + round_trips[count / 2]) / 2.0;
    const auto rank = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(count)));
    summary.median = round_half_even(median, 2);
    summary.p90 = round_half_even(round_trips[rank - 1], 2);
    return summary;
}

}  // namespace mrv
