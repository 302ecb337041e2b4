/*
 * Runs probes on a few threads that share one schedule. Each thread claims the next start time
 * under the mutex, sleeps until then, probes with the mutex released, and appends the times if the
 * probe finished before a stop. A waiter watches how many have finished; finishing stops the
 * threads first and only then sums up the list. A stop is final: it sets a flag, wakes the
 * sleepers, closes the probes' sockets and joins the threads.
 */
#include "engine/responsiveness_prober.h"

#include <random>

#include "net/http_connection.h"
#include "net/socket_registry.h"
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "net/url.h"
#include "util/version.h"

namespace mrv {
namespace {

using Clock = ResponsivenessProber::Clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Each slot thread seeds a generator of its own, so probes running side by side need no lock here.
std::string random_parameter() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    return cache_buster(distribution(generator));
}

}  // namespace

ResponsivenessProber::ResponsivenessProber(std::string url, std::shared_ptr<TlsContext> tls,
                                           Route route)
    : url_(std::move(url)),
      tls_(std::move(tls)),
      route_(std::move(route)),
      sockets_(std::make_shared<SocketRegistry>()) {
    for (int i = 0; i < MOST_IN_FLIGHT; ++i) slots_.emplace_back([this] { run(); });
}

ResponsivenessProber::~ResponsivenessProber() {
    stop();
}

std::optional<Clock::time_point> ResponsivenessProber::claim_start(
    std::unique_lock<std::mutex>& lock) {
    if (stopping_.load()) return std::nullopt;
    const auto now = Clock::now();
    // With the last start at 1000 ms and now at 1030, this slot gets 1100 and the next to ask
    // 1200. After a lull, with now at 1350, the start is 1350: missed starts are not made up for.
    const Clock::time_point start = last_start_ ? std::max(*last_start_ + INTERVAL, now) : now;
    // Stored before the wait, which releases the mutex: otherwise another slot would claim the
    // same start.
    last_start_ = start;
    // Finished probes ring the same condition, so only the flag or the start time ends this wait.
    changed_.wait_until(lock, start, [this] { return stopping_.load(); });
    if (stopping_.load()) return std::nullopt;
    return start;
}

void ResponsivenessProber::run() {
    std::unique_lock lock(mutex_);
    while (claim_start(lock)) {
        // A probe can take seconds; holding the mutex through it would keep the other slots and a
        // stop waiting.
        lock.unlock();
        const std::optional<ProbeTimes> times = probe();
        lock.lock();
        if (times && !stopping_.load()) {
            finished_.push_back(*times);
            changed_.notify_all();
        }
    }
}

std::optional<ProbeTimes> ResponsivenessProber::probe() const {
    const HostPort hp = host_port(url_);
    if (hp.host.empty()) return std::nullopt;
    try {
        ProbeTimes times;
        const auto start = Clock::now();
        auto socket =
            connect_tcp(hp.host, hp.port, PROBE_TIMEOUT, PROBE_TIMEOUT, &stopping_, route_);
        const auto connected = Clock::now();
        times.tcp_ms = ms_between(start, connected);
        // Registered before the check: a stop either sees the socket and closes it or has set
        // the flag this reads.
        sockets_->add(socket);
        if (stopping_.load()) return std::nullopt;
        const bool secure = hp.scheme == "https";
        auto conn = HttpConnection::attach(std::move(socket), url_, *tls_, sockets_);
        const auto handshaken = Clock::now();
        if (secure) times.tls_ms = ms_between(connected, handshaken);
        conn->send_request(
            "GET", append_query(request_path(url_), random_parameter()),
            {{"User-Agent", USER_AGENT}, {"Cache-Control", "no-cache"}, {"Connection", "close"}},
            true);
        const ResponseHead head = conn->read_head();
        conn->discard_body(256);
        if (head.status < 200 || head.status >= 300) return std::nullopt;
        times.http_ms = ms_between(handshaken, Clock::now());
        return times;
    } catch (const std::exception&) {
        // A failed step costs only this probe. An exception that left the slot's thread would end
        // the program.
        return std::nullopt;
    }
}

void ResponsivenessProber::wait_for(int count, Clock::time_point deadline,
                                    const std::atomic<bool>& stop) {
    // The stop flag has no one to ring this: it is looked at every STOP_CHECK.
    constexpr std::chrono::milliseconds STOP_CHECK{20};
    std::unique_lock lock(mutex_);
    while (static_cast<int>(finished_.size()) < count && !stop.load()) {
        const auto now = Clock::now();
        if (now >= deadline) return;
        changed_.wait_until(lock, std::min(deadline, now + STOP_CHECK));
    }
}

void ResponsivenessProber::stop() {
    {
        // Set under the mutex, so that no slot can find the flag clear, miss the ring below and
        // sleep on until its start.
        const std::lock_guard lock(mutex_);
        stopping_.store(true);
    }
    changed_.notify_all();
    sockets_->close_all();
    // The joinable test lets the destructor stop once more after finish() has already joined the
    // threads.
    for (std::jthread& slot : slots_)
        if (slot.joinable()) slot.join();
}

Responsiveness ResponsivenessProber::finish() {
    stop();
    const std::lock_guard lock(mutex_);
    return summarize_responsiveness(finished_);
}

}  // namespace mrv
