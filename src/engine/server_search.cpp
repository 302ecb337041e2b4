// The choice of the test server: every candidate probed side by side, the quickest measured.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/latency_probe.h"
#include "engine/speed_test_engine.h"
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "util/format.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;

// How often the search looks at the stop signal while its probes run.
constexpr auto SEARCH_STEP = 50ms;
// How long an ended search waits for a probe to notice it; one that sits in a name lookup is
// left to finish on its own.
constexpr auto PROBE_GRACE = 300ms;

// What the probes of one search share. A probe stuck in a name lookup can outlive the search, so
// they own it together with the search.
struct SearchPool {
    explicit SearchPool(std::shared_ptr<const std::vector<Server>> servers)
        : list(std::move(servers)) {}

    const std::shared_ptr<const std::vector<Server>> list;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> over{false};  // the search has ended: take no more servers
    std::mutex mutex;
    std::condition_variable finished_one;
    std::vector<std::pair<double, std::size_t>> results;
    std::size_t finished = 0;
};

void probe_servers(SearchPool& pool, const Route& route) {
    const std::size_t total = pool.list->size();
    for (std::size_t i = pool.next++; i < total && !pool.over.load(); i = pool.next++) {
        std::optional<double> value;
        try {
            value = LatencyProbe::quick_ping((*pool.list)[i], route, &pool.over);
        } catch (const std::exception&) {
        }
        std::lock_guard lock(pool.mutex);
        if (value && !pool.over.load()) pool.results.emplace_back(*value, i);
        ++pool.finished;
        pool.finished_one.notify_all();
    }
}

}  // namespace

std::optional<ChosenServer> SpeedTestEngine::find_best_server(
    const std::optional<std::vector<Server>>& given, bool silent, const Route& route) {
    auto pool = std::make_shared<SearchPool>(
        given ? std::make_shared<const std::vector<Server>>(*given) : servers());
    const std::size_t total = pool->list->size();
    if (total == 0) return std::nullopt;
    if (!silent) report_status("Поиск оптимального сервера…");
    ssl_ctx_->load();  // before the candidates' clocks start

    // Probes report in the order they finish; among equal times the earlier one wins.
    const auto deadline = std::chrono::steady_clock::now() + SEARCH_TIMEOUT;
    std::vector<PhaseWorker> workers;
    const std::size_t thread_count = std::min<std::size_t>(total, MAX_PROBE_THREADS);
    for (std::size_t t = 0; t < thread_count; ++t) {
        std::promise<void> ended;
        std::future<void> done = ended.get_future();
        std::jthread thread([pool, route, ended = std::move(ended)]() mutable {
            probe_servers(*pool, route);
            ended.set_value_at_thread_exit();
        });
        workers.push_back({std::move(thread), std::move(done)});
    }
    bool all_done = false;
    {
        std::unique_lock lock(pool->mutex);
        while (!all_done && !stop_event_.is_set() && std::chrono::steady_clock::now() < deadline)
            all_done = pool->finished_one.wait_for(lock, SEARCH_STEP,
                                                   [&] { return pool->finished == total; });
    }
    pool->over.store(true);
    const auto grace_end = std::chrono::steady_clock::now() + PROBE_GRACE;
    for (PhaseWorker& worker : workers) worker.done.wait_until(grace_end);
    retire_workers(std::move(workers));
    if (stop_event_.is_set()) return std::nullopt;
    std::vector<std::pair<double, std::size_t>> results;
    {
        std::lock_guard lock(pool->mutex);
        results = pool->results;
    }
    // Past the deadline the quickest server answered so far is chosen; only a search that found
    // none by then has failed.
    if (results.empty()) {
        if (!all_done)
            throw NetError("поиск сервера не уложился в " + std::to_string(SEARCH_TIMEOUT.count()) +
                           " с");
        return std::nullopt;
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const Server& best = (*pool->list)[results.front().second];
    const std::optional<PingResult> latency = measure_ping(best, route);
    if (!latency) return std::nullopt;
    if (!silent) report_status("Сервер: " + best.name + " · " + format_ms(latency->ping) + " мс");
    return ChosenServer{best, *latency};
}

}  // namespace mrv
