#pragma once
// One throughput phase on the wire: a worker thread per connection moves data (downloads read
// bodies, uploads post them) until the phase is stopped, and counts what crossed the network.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_events.h"
#include "net/route.h"
#include "net/tcp_socket.h"
#include "util/ip_family.h"

namespace mrv {

class SocketRegistry;
class TlsContext;

// A connection's worker thread and the sign that it has ended.
struct PhaseWorker {
    std::jthread thread;
    std::future<void> done;
};

// A failure of one of a phase's connections, as the user reads it and of what kind.
struct ConnectionError {
    std::string text;
    NetFailure kind = NetFailure::Network;
};

class ThroughputPhase {
public:
    static constexpr std::size_t READ_BUFFER = 2 * 1024 * 1024;
    // Uploads hand the socket this much at a time: one system call's worth, and soon enough for
    // a smaller body size decided mid-body (the server refused the large ones) to take effect.
    static constexpr std::size_t UPLOAD_STEP = 256 * 1024;
    // The body size after a server refused a full-size one (413 or 414).
    static constexpr std::size_t SMALL_UPLOAD = 2 * 1024 * 1024;

    struct Setup {
        Phase phase = Phase::Download;
        std::string url;  // the endpoint every connection starts from
        int connections = 2;
        std::shared_ptr<SocketRegistry> sockets;
        std::shared_ptr<TlsContext> tls;
        std::size_t upload_size = 0;  // an upload body's full size
        std::chrono::duration<double> connect_timeout{6.0};
        Route route;  // of every connection
    };

    // Starts the workers.
    explicit ThroughputPhase(Setup setup);
    // Stops the workers without waiting for them.
    ~ThroughputPhase();
    ThroughputPhase(const ThroughputPhase&) = delete;
    ThroughputPhase& operator=(const ThroughputPhase&) = delete;

    // Bytes that crossed the network so far: an upload's bytes still unacknowledged in a
    // socket's send buffer do not count yet.
    std::uint64_t moved() const;
    // Tells the workers to end; a worker sitting in a read or a connect ends once its socket is
    // closed (SocketRegistry::close_all) or its connect times out.
    void stop();
    bool stopped() const;
    // Waits up to `bound` for each worker to end, then hands them all over: the caller joins the
    // ones that have ended and keeps the rest until they do.
    std::vector<PhaseWorker> finish(std::chrono::milliseconds bound);

    std::uint64_t responses() const;  // HTTP responses the workers got
    // The path's round trip as the fastest connection setup saw it (the TCP handshake and, over
    // TLS, the TLS one: a round trip each); nothing before a connection is made.
    std::optional<std::chrono::duration<double>> round_trip() const;
    // The family of the first connection made (V4 or V6); nothing before one is made.
    std::optional<IpFamily> family_used() const;
    // The computer's own address of the first connection made; nothing before one is made.
    std::optional<std::string> local_address() const;
    // The last connection failure; an empty text when there was none.
    ConnectionError last_error() const;
    // The last status that answered a request without data (a redirect, a refusal); nothing when
    // every answer carried data.
    std::optional<int> refused_status() const;

    // What the workers share; it lives as long as the last of them.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::vector<PhaseWorker> workers_;
};

}  // namespace mrv
