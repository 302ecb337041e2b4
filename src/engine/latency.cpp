// Latency probes of the engine: TCP connect times, ping and jitter, and the choice of the server.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "engine/latency_stats.h"
#include "engine/speed_test_engine.h"
#include "net/http_connection.h"
#include "net/socket_registry.h"
#include "net/tcp_socket.h"
#include "net/url.h"
#include "util/format.h"
#include "util/version.h"

namespace mrv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The steady clock keeps changes of the system time out of the result.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A record without a text under "server" gives "", not an exception.
std::string server_address(const Json& server) {
    const auto it = server.find("server");
    return it != server.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The order of the keys is their priority, and an empty text counts as missing: with "ping_url"
// empty and "dl_url" set, the latter is used.
std::string first_non_empty(const Json& server, std::initializer_list<const char*> keys,
                            const char* fallback) {
    for (const char* key : keys) {
        const auto it = server.find(key);
        if (it != server.end() && it->is_string() && !it->get<std::string>().empty())
            return it->get<std::string>();
    }
    return fallback;
}

// "r=" and the Unix time with six decimals, so that no cache answers the probe.
std::string time_parameter() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return cache_buster(std::chrono::duration<double>(now).count());
}

}  // namespace

// Times one TCP connect in milliseconds. An address without a host and a failed connect both give
// nothing, so callers need no error handling of their own.
std::optional<double> SpeedTestEngine::tcp_ping(const std::string& url, double timeout) {
    const HostPort hp = host_port(url);
    if (hp.host.empty()) return std::nullopt;
    try {
        const auto start = Clock::now();
        const auto socket = connect_tcp(hp.host, hp.port, std::chrono::duration<double>(timeout),
                                        std::chrono::duration<double>(timeout));
        // The time is taken before the socket is destroyed, so closing it does not count.
        return ms_since(start);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> SpeedTestEngine::quick_ping(const Json& server) const {
    const std::string address = server_address(server);
    // The first connect is not counted, which keeps one-off costs of a first contact out of the
    // values.
    tcp_ping(address, 0.9);
    std::vector<double> values;
    for (int i = 0; i < 2; ++i) {
        if (const auto value = tcp_ping(address, 0.9)) values.push_back(*value);
        std::this_thread::sleep_for(5ms);
    }
    // One success out of two is enough for a value.
    if (values.empty()) return std::nullopt;
    return middle_value(std::move(values));
}

// The fallback for a server that answers no TCP probe: the time from sending a small request until
// its answer is read.
std::optional<double> SpeedTestEngine::http_ping(const Json& server) {
    const std::string url = build_endpoint(
        server_address(server), first_non_empty(server, {"ping_url", "dl_url"}, "empty.php"));
    try {
        auto conn = connect_to(url);
        if (!conn) return std::nullopt;
        const std::string target = append_query(request_path(url), time_parameter());
        // The clock starts only after the connection is up, so its setup is not part of the ping.
        const auto start = Clock::now();
        conn->send_request("GET", target, {{"User-Agent", USER_AGENT}, {"Connection", "close"}},
                           true);
        conn->read_head();
        conn->discard_body(256);
        return ms_since(start);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns ping and jitter in milliseconds, or -1 for both when neither the TCP probes nor the HTTP
// request got an answer; callers test for a negative ping.
std::pair<double, double> SpeedTestEngine::measure_ping(const Json& server, int count) {
    const std::string address = server_address(server);
    tcp_ping(address, 1.0);
    std::vector<double> values;
    int failures_in_a_row = 0;
    for (int attempt = 0; attempt < count; ++attempt) {
        if (stop_event_.is_set()) break;
        if (const auto value = tcp_ping(address, 1.2)) {
            values.push_back(*value);
            failures_in_a_row = 0;
        } else if (++failures_in_a_row >= 3 && values.empty()) {
            break;
        }
        std::this_thread::sleep_for(15ms);
    }
    if (values.empty()) {
        // This adds at most one value, so the figures then rest on a single probe.
        if (const auto value = http_ping(server)) values.push_back(*value);
    }
    if (values.empty()) return {-1.0, -1.0};
    return ping_and_jitter(std::move(values));
}

std::optional<Json> SpeedTestEngine::find_best_server(const std::optional<Json>& given,
                                                      bool silent) {
    // A given value that is not an array counts as an empty list. The shared pointer keeps the
    // list alive while the probe threads read it.
    const std::shared_ptr<const Json> list =
        given ? std::make_shared<const Json>(given->is_array() ? *given : Json::array())
              : servers();
    if (list->empty()) return std::nullopt;
    if (!silent) report_status("Поиск оптимального сервера…");

    // Probes report in the order they finish; among equal times the earlier one wins.
    struct Pool {
        // Guards the results and the finished count, which the probe threads write and the waiting
        // thread reads.
        std::mutex mutex;
        std::condition_variable finished_one;
        std::vector<std::pair<double, std::size_t>> results;
        std::size_t finished = 0;
    } pool;
    std::atomic<std::size_t> next{0};
    const std::size_t total = list->size();
    const auto deadline = Clock::now() + std::chrono::duration<double>(SEARCH_TIMEOUT);
    std::vector<std::thread> workers;
    const std::size_t thread_count = std::min<std::size_t>(total, MAX_PROBE_THREADS);
    for (std::size_t t = 0; t < thread_count; ++t) {
        workers.emplace_back([&] {
            // The atomic counter hands each index to exactly one thread; a thread that draws an
            // index past the end stops.
            for (std::size_t i = next++; i < total; i = next++) {
                std::optional<double> value;
                try {
                    // An exception leaving a thread would end the program. A probe that throws
                    // counts as finished without a result, or the wait below would run to its
                    // deadline.
                    value = quick_ping((*list)[i]);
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
        // The predicate covers spurious wake-ups and probes that all finished before the wait
        // began.
        in_time =
            pool.finished_one.wait_until(lock, deadline, [&] { return pool.finished == total; });
    }
    // Every probe already handed over is waited for before anything is reported.
    for (auto& worker : workers) worker.join();
    if (!in_time) throw NetError("поиск сервера не уложился в 15 с");
    if (pool.results.empty()) return std::nullopt;

    // The stable sort compares times only, so results of 12, 9 and 9 ms put the 9 that finished
    // first in front.
    std::stable_sort(pool.results.begin(), pool.results.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A copy, since the list is shared and read-only while ping and jitter are added to the
    // record.
    Json best = (*list)[pool.results.front().second];
    // The search ranked servers on two quick probes; the winner now gets the full measurement.
    const auto [ping, jitter] = measure_ping(best);
    best["ping"] = ping;
    best["jitter"] = jitter;
    // A winner that no longer answers ends the search with nothing; the runner-up is not tried.
    if (ping < 0) return std::nullopt;
    if (!silent) {
        const auto name = best.find("name");
        report_status(
            "Сервер: " + (name != best.end() && name->is_string() ? name->get<std::string>() : "") +
            " · " + format_ms(ping) + " мс");
    }
    return best;
}

}  // namespace mrv
