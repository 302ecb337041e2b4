#include "engine/loaded_latency.h"

#include <algorithm>

#include "engine/latency_stats.h"
#include "net/connect_timer.h"
#include "net/url.h"
#include "util/format.h"

namespace mrv {

LoadedLatencyProber::LoadedLatencyProber(std::string address, Route route)
    : address_(std::move(address)),
      route_(std::move(route)),
      thread_([this](const std::stop_token& token) { run(token); }) {}

void LoadedLatencyProber::run(const std::stop_token& token) {
    using Clock = ConnectTimer::Clock;
    const HostPort hp = host_port(address_);
    std::optional<ConnectTimer> timer;
    try {
        timer.emplace(hp.host, hp.port, route_);
    } catch (const std::exception&) {
        return;  // no address: no probes, so no figures
    }
    // A probe starts every INTERVAL whatever the earlier ones are doing; the thread looks at the
    // stop request at least every STOP_CHECK.
    constexpr std::chrono::milliseconds STOP_CHECK{20};
    constexpr auto LIMIT = std::chrono::milliseconds(static_cast<int>(TIMEOUT_MS));
    auto next = Clock::now();
    while (!token.stop_requested()) {
        const auto now = Clock::now();
        if (now >= next) {
            timer->start();
            next = std::max(next + INTERVAL, now);
        }
        const auto results = timer->wait(std::min(next, now + STOP_CHECK), LIMIT);
        if (results.empty()) continue;
        const std::lock_guard lock(mutex_);
        for (const auto& ms : results) round_trips_.push_back(ms.value_or(TIMEOUT_MS));
    }
}

LoadedLatency LoadedLatencyProber::finish() {
    // Probes under way are abandoned with the thread and not counted.
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    return summarize(round_trips_);
}

LoadedLatency LoadedLatencyProber::summarize(std::vector<double> round_trips) {
    LoadedLatency summary;
    summary.probes = static_cast<int>(round_trips.size());
    if (summary.probes < MIN_PROBES) return summary;
    std::sort(round_trips.begin(), round_trips.end());
    summary.median = round_half_even(sorted_median(round_trips), 2);
    summary.p90 = round_half_even(nearest_rank(round_trips, 90), 2);
    summary.min = round_half_even(round_trips.front(), 2);
    summary.p99 = round_half_even(nearest_rank(round_trips, 99), 2);
    return summary;
}

}  // namespace mrv
