// The workers of a throughput phase: each keeps one connection busy moving data and counts the
// bytes that crossed the network.

#include "engine/throughput_phase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

#include "net/http_connection.h"
#include "net/socket_registry.h"
#include "net/tls_context.h"
#include "net/url.h"
#include "util/ascii.h"
#include "util/version.h"

namespace mrv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One worker's count, on its own cache line: it has one writer, and neighbours must not slow it
// down.
//
// An upload counts what the server has acknowledged, not what waits in the socket's send buffer:
// tens of megabytes can sit there, seconds' worth on a slow link, and the kernel frees that room
// in bursts, so counting bytes as they are handed over reports bursts that never crossed the
// network. `bytes` counts what was handed over; `in_flight_` is the connection whose
// unacknowledged bytes are still to be taken off, asked from the kernel when the phase samples.
// The server's answer does not end that: a server may answer as soon as the body starts, and the
// send buffer's megabytes then still cross the network after it; counting them all at the answer
// put a send buffer's worth into one moment, which a short window reads as speed. The connection
// stays in flight until the worker starts on another one.
struct alignas(64) ByteCounter {
    std::atomic<std::uint64_t> bytes{0};

    std::uint64_t moved() {
        std::lock_guard lock(flight_mutex_);
        const std::uint64_t handed = bytes.load(std::memory_order_relaxed);
        const std::uint64_t waiting = in_flight_ ? in_flight_->unacknowledged_bytes() : 0;
        return handed > waiting ? handed - waiting : 0;
    }
    void start_flight(std::shared_ptr<Socket> socket) {
        std::lock_guard lock(flight_mutex_);
        in_flight_ = std::move(socket);
    }
    // The server refused the body: what of it is still unacknowledged is no longer taken off.
    void refused(std::uint64_t before) {
        std::lock_guard lock(flight_mutex_);
        bytes.store(before, std::memory_order_relaxed);
        in_flight_.reset();
    }
    // The connection broke: what it never delivered does not count.
    void crashed() {
        std::lock_guard lock(flight_mutex_);
        if (!in_flight_) return;
        const std::uint64_t handed = bytes.load(std::memory_order_relaxed);
        const std::uint64_t waiting = in_flight_->unacknowledged_bytes();
        bytes.store(handed > waiting ? handed - waiting : 0, std::memory_order_relaxed);
        in_flight_.reset();
    }

private:
    std::mutex flight_mutex_;
    std::shared_ptr<Socket> in_flight_;
};

// A worker's wait before its next request after one that moved nothing (a failure, a refusal, a
// body of next to nothing): it doubles while nothing comes, so that a server which answers
// instantly with nothing is not asked hundreds of times a second, and is gone with the first
// request that carries data.
class IdlePause {
public:
    std::chrono::milliseconds next() {
        current_ = std::clamp(current_ * 2, FIRST, LONGEST);
        return current_;
    }
    void reset() { current_ = std::chrono::milliseconds(0); }

private:
    static constexpr std::chrono::milliseconds FIRST{10};
    static constexpr std::chrono::milliseconds LONGEST{1000};
    std::chrono::milliseconds current_{0};
};

// A body this small carries no measurement: the request cost more than it moved.
constexpr std::uint64_t SCANT_BODY = 1024;

bool is_success(int status) {
    return status >= 200 && status < 300;
}

}  // namespace

// Everything the workers of one phase touch. Workers own it together with the phase, so a worker
// that outlives its phase (or the engine) still touches only live memory.
struct ThroughputPhase::Shared {
    Shared(std::string address, int workers) : url(std::move(address)), counters(workers) {}

    std::uint64_t total() {
        std::uint64_t sum = 0;
        for (auto& counter : counters) sum += counter.moved();
        return sum;
    }
    void note_error(const std::exception& failure) {
        const auto* net = dynamic_cast<const NetError*>(&failure);
        std::lock_guard lock(error_mutex);
        last_error = {failure.what(), net != nullptr ? net->kind() : NetFailure::Network};
    }
    bool stopped() const { return local_stop.load(std::memory_order_relaxed); }
    void stop() {
        {
            std::lock_guard lock(pause_mutex);
            local_stop.store(true);
        }
        stop_changed.notify_all();
    }
    // Sleeps up to `duration`; a stop ends the pause at once.
    void pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(pause_mutex);
        stop_changed.wait_for(lock, duration, [this] { return stopped(); });
    }

    const std::string url;
    std::vector<ByteCounter> counters;
    std::atomic<bool> local_stop{false};
    std::atomic<std::size_t> body_size{0};
    std::atomic<std::uint64_t> responses{0};
    std::atomic<int> refused_status{0};  // the last answer that carried no data (3xx, 4xx, 5xx)
    std::mutex pause_mutex;
    std::condition_variable stop_changed;
    std::mutex error_mutex;
    ConnectionError last_error;
    std::shared_ptr<SocketRegistry> registry;
    std::shared_ptr<TlsContext> tls;
    std::chrono::duration<double> connect_timeout{6.0};
    Route route;
    std::atomic<int> family_used{-1};          // an IpFamily once a connection was made
    std::optional<std::string> local_address;  // of that connection, under error_mutex
    // The fastest connection setup so far, in nanoseconds; -1 before the first.
    std::atomic<std::int64_t> fastest_open{-1};

    void note_open(Clock::duration took) {
        const std::int64_t nanos = std::chrono::nanoseconds(took).count();
        std::int64_t seen = fastest_open.load();
        while ((seen < 0 || nanos < seen) && !fastest_open.compare_exchange_weak(seen, nanos)) {
        }
    }
};

namespace {

using PhaseShared = ThroughputPhase::Shared;

std::string random_parameter() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    return cache_buster(distribution(generator));
}

std::string request_target(const std::string& url) {
    return append_query(request_path(url), random_parameter());
}

std::unique_ptr<HttpConnection> open_connection(PhaseShared& phase, const std::string& url) {
    const auto started = Clock::now();
    auto conn = HttpConnection::open(url, *phase.tls, phase.registry, phase.connect_timeout,
                                     &phase.local_stop, phase.route);
    if (conn) {
        phase.note_open(Clock::now() - started);
        int none = -1;
        if (phase.family_used.compare_exchange_strong(none,
                                                      static_cast<int>(conn->socket()->family()))) {
            std::lock_guard lock(phase.error_mutex);
            phase.local_address = conn->socket()->local_address();
        }
    }
    return conn;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void download_worker(const std::shared_ptr<PhaseShared>& phase, std::size_t idx) {
    const std::unique_ptr<char[]> buffer(new char[ThroughputPhase::READ_BUFFER]);
    auto& counter = phase->counters[idx].bytes;
    std::string current = phase->url;
    IdlePause idle;
    // Every body on a connection of its own, unlike uploads. A kept download connection grows
    // its window and the server's send buffer to megabytes, and a server with one worker then
    // writes that much to each connection in turn while everything else it serves waits: on
    // loopback the responsiveness probes' handshakes took 0.3 s instead of 0.05. The handshakes
    // saved came to under 2 % of either end's CPU at bodies of tens of megabytes.
    while (!phase->stopped()) {
        std::unique_ptr<HttpConnection> conn;
        std::uint64_t body = 0;
        try {
            conn = open_connection(*phase, current);
            if (conn) {
                conn->send_request("GET", request_target(current),
                                   {{"User-Agent", USER_AGENT},
                                    {"Accept-Encoding", "identity"},
                                    {"Cache-Control", "no-cache"},
                                    {"Connection", "keep-alive"}});
                const ResponseHead head = conn->read_head();
                phase->responses.fetch_add(1, std::memory_order_relaxed);
                if (is_redirect(head.status)) {
                    phase->refused_status.store(head.status);
                    const auto location = head.header("location");
                    conn->discard_body(1024);
                    if (location) current = resolve_location(current, *location).value_or(current);
                } else if (head.status != 200 && head.status != 206) {
                    phase->refused_status.store(head.status);
                    conn->discard_body(1024);
                } else {
                    while (!phase->stopped()) {
                        const std::size_t n =
                            conn->read_body(buffer.get(), ThroughputPhase::READ_BUFFER);
                        if (n == 0) break;
                        body += n;
                        counter.fetch_add(n, std::memory_order_relaxed);
                    }
                }
            }
        } catch (const std::exception& failure) {
            if (!phase->stopped()) phase->note_error(failure);
        }
        conn.reset();
        if (body >= SCANT_BODY)
            idle.reset();
        else
            phase->pause(idle.next());
    }
}

// Upload bodies are zeros, sent again and again from this block. Nothing ever writes it, so all
// its pages map the kernel's one zero page and the copies into TLS records read from cache.
static_assert(ThroughputPhase::UPLOAD_STEP <= HttpConnection::SEND_GATHER);
char zero_block[ThroughputPhase::UPLOAD_STEP];

// Sends one body of the phase's current size in slices of at most UPLOAD_STEP, counting the
// bytes as the kernel takes them.
void send_body(PhaseShared& phase, HttpConnection& conn, ByteCounter& counter) {
    std::uint64_t sent = 0;
    // The size is read again before every slice: a 413 seen by another worker stops this body
    // at the smaller size.
    while (!phase.stopped()) {
        const std::size_t size = phase.body_size.load();
        if (sent >= size) break;
        const std::size_t piece = std::min<std::size_t>(ThroughputPhase::UPLOAD_STEP, size - sent);
        conn.send(zero_block, piece, [&counter](std::size_t taken) {
            counter.bytes.fetch_add(taken, std::memory_order_relaxed);
        });
        sent += piece;
    }
}

void upload_worker(const std::shared_ptr<PhaseShared>& phase, std::size_t idx) {
    ByteCounter& counter = phase->counters[idx];
    std::unique_ptr<HttpConnection> conn;
    IdlePause idle;
    while (!phase->stopped()) {
        bool accepted = false;
        try {
            // A connection the server keeps open carries the next body: a fresh TCP and TLS
            // handshake per body costs both ends more CPU than the data itself.
            if (!conn) conn = open_connection(*phase, phase->url);
            if (conn) {
                counter.start_flight(conn->socket());
                const std::uint64_t before = counter.bytes.load(std::memory_order_relaxed);
                const std::size_t size = phase->body_size.load();
                conn->send_request("POST", request_target(phase->url),
                                   {{"Content-Type", "application/octet-stream"},
                                    {"Content-Length", std::to_string(size)},
                                    {"User-Agent", USER_AGENT},
                                    {"Connection", "keep-alive"}});
                send_body(*phase, *conn, counter);
                bool reuse = false;
                try {
                    const ResponseHead head = conn->read_head();
                    phase->responses.fetch_add(1, std::memory_order_relaxed);
                    conn->discard_body(512);
                    if ((head.status == 413 || head.status == 414) &&
                        size > ThroughputPhase::SMALL_UPLOAD) {
                        phase->body_size.store(ThroughputPhase::SMALL_UPLOAD);
                        accepted = true;
                    } else if (is_success(head.status)) {
                        accepted = true;
                    } else {
                        // A server that refuses the body (404, 405, 5xx, or a small one as too
                        // large) took it for nothing.
                        phase->refused_status.store(head.status);
                        counter.refused(before);
                    }
                    reuse = conn->reusable() && !phase->stopped();
                } catch (const std::exception&) {
                    // What the server says about the body does not matter; the connection does.
                    counter.crashed();
                    accepted = true;
                }
                if (!reuse) conn.reset();
            }
        } catch (const std::exception& failure) {
            if (!phase->stopped()) phase->note_error(failure);
            counter.crashed();
            conn.reset();
        }
        if (accepted)
            idle.reset();
        else
            phase->pause(idle.next());
    }
}

// Starts one thread per connection; each worker's future becomes ready when its thread has ended.
std::vector<PhaseWorker> start_workers(const std::shared_ptr<PhaseShared>& phase, bool download) {
    std::vector<PhaseWorker> workers;
    for (std::size_t idx = 0; idx < phase->counters.size(); ++idx) {
        std::promise<void> ended;
        std::future<void> done = ended.get_future();
        std::jthread thread([phase, idx, download, ended = std::move(ended)]() mutable {
            try {
                download ? download_worker(phase, idx) : upload_worker(phase, idx);
            } catch (...) {
                // A worker's failure never ends the phase.
            }
            ended.set_value_at_thread_exit();
        });
        workers.push_back({std::move(thread), std::move(done)});
    }
    return workers;
}

}  // namespace

ThroughputPhase::ThroughputPhase(Setup setup)
    : shared_(std::make_shared<Shared>(std::move(setup.url), setup.connections)) {
    shared_->registry = std::move(setup.sockets);
    shared_->tls = std::move(setup.tls);
    shared_->connect_timeout = setup.connect_timeout;
    shared_->route = std::move(setup.route);
    shared_->body_size.store(setup.upload_size);
    workers_ = start_workers(shared_, setup.phase == Phase::Download);
}

ThroughputPhase::~ThroughputPhase() {
    stop();
}

std::uint64_t ThroughputPhase::moved() const {
    return shared_->total();
}

void ThroughputPhase::stop() {
    shared_->stop();
}

bool ThroughputPhase::stopped() const {
    return shared_->stopped();
}

std::vector<PhaseWorker> ThroughputPhase::finish(std::chrono::milliseconds bound) {
    for (PhaseWorker& worker : workers_) worker.done.wait_for(bound);
    return std::move(workers_);
}

std::uint64_t ThroughputPhase::responses() const {
    return shared_->responses.load();
}

std::optional<std::chrono::duration<double>> ThroughputPhase::round_trip() const {
    const std::int64_t nanos = shared_->fastest_open.load();
    if (nanos < 0) return std::nullopt;
    const double handshakes = to_lower_ascii(shared_->url).starts_with("https:") ? 2.0 : 1.0;
    return std::chrono::nanoseconds(nanos) / handshakes;
}

std::optional<IpFamily> ThroughputPhase::family_used() const {
    const int family = shared_->family_used.load();
    if (family < 0) return std::nullopt;
    return static_cast<IpFamily>(family);
}

std::optional<std::string> ThroughputPhase::local_address() const {
    std::lock_guard lock(shared_->error_mutex);
    return shared_->local_address;
}

std::optional<int> ThroughputPhase::refused_status() const {
    const int status = shared_->refused_status.load();
    if (status == 0) return std::nullopt;
    return status;
}

ConnectionError ThroughputPhase::last_error() const {
    std::lock_guard lock(shared_->error_mutex);
    return shared_->last_error;
}

}  // namespace mrv
