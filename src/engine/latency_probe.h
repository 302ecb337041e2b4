#pragma once
// Latency of a test server from TCP connect times: the quick probe the server search makes of
// every candidate, and the ping and jitter of the server a run measures.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine_events.h"
#include "engine/server.h"
#include "net/route.h"

namespace mrv {

class SocketRegistry;
class StopSignal;
class TlsContext;

class LatencyProbe {
public:
    // The HTTP fallback connects with `tls` and registers its socket in `sockets`, so that a
    // cancel closes it.
    LatencyProbe(std::shared_ptr<TlsContext> tls, std::shared_ptr<SocketRegistry> sockets,
                 std::chrono::duration<double> connect_timeout, Route route = {});

    // Milliseconds to connect to the host of `url`; nothing when it does not connect within
    // `timeout`. A set `abort` gives up at once.
    static std::optional<double> tcp_ping(
        const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(1),
        const std::atomic<bool>* abort = nullptr, const Route& route = {});
    // The median of two connects after one that warms the path up (name lookup, ARP); a set
    // `abort` gives up at once.
    static std::optional<double> quick_ping(const Server& server, const Route& route = {},
                                            const std::atomic<bool>* abort = nullptr);

    // Ping and jitter from `count` connects; when none connects, one HTTP request to the server's
    // ping endpoint stands in. Nothing when the server answers no probe. A set `stop` ends the
    // probes early.
    std::optional<PingResult> measure(const Server& server, const StopSignal& stop,
                                      int count = 8) const;

private:
    std::optional<double> http_ping(const Server& server) const;

    std::shared_ptr<TlsContext> tls_;
    std::shared_ptr<SocketRegistry> sockets_;
    std::chrono::duration<double> connect_timeout_;
    Route route_;
};

}  // namespace mrv
