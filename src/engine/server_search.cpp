// The choice of the test server: every candidate probed side by side, the quickest measured.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/latency_probe.h"
#include "engine/speed_test_engine.h"
#include "net/tcp_socket.h"
#include "util/format.h"

namespace mrv {

std::optional<ChosenServer> SpeedTestEngine::find_best_server(
    const std::optional<std::vector<Server>>& given, bool silent) {
    const std::shared_ptr<const std::vector<Server>> list =
        given ? std::make_shared<const std::vector<Server>>(*given) : servers();
    if (list->empty()) return std::nullopt;
    if (!silent) report_status("Поиск оптимального сервера…");

    // Probes report in the order they finish; among equal times the earlier one wins.
    struct Pool {
        std::mutex mutex;
        std::condition_variable finished_one;
        std::vector<std::pair<double, std::size_t>> results;
        std::size_t finished = 0;
    } pool;
    std::atomic<std::size_t> next{0};
    const std::size_t total = list->size();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(SEARCH_TIMEOUT);
    std::vector<std::thread> workers;
    const std::size_t thread_count = std::min<std::size_t>(total, MAX_PROBE_THREADS);
    const IpFamily family = ip_family();
    for (std::size_t t = 0; t < thread_count; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < total; i = next++) {
                std::optional<double> value;
                try {
                    value = LatencyProbe::quick_ping((*list)[i], family);
                } catch (const std::exception&) {
                }
                std::lock_guard lock(pool.mutex);
                if (value) pool.results.emplace_back(*value, i);
                ++pool.finished;
                pool.finished_one.notify_all();
            }
        });
    }
    bool in_time;
    {
        std::unique_lock lock(pool.mutex);
        in_time =
            pool.finished_one.wait_until(lock, deadline, [&] { return pool.finished == total; });
    }
    // Every probe already handed over is waited for before anything is reported.
    for (auto& worker : workers) worker.join();
    if (!in_time) throw NetError("поиск сервера не уложился в 15 с");
    if (pool.results.empty()) return std::nullopt;

    std::stable_sort(pool.results.begin(), pool.results.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const Server& best = (*list)[pool.results.front().second];
    const auto [ping, jitter] = measure_ping(best);
    if (ping < 0) return std::nullopt;
    if (!silent) report_status("Сервер: " + best.name + " · " + format_ms(ping) + " мс");
    return ChosenServer{best, {ping, jitter}};
}

}  // namespace mrv
