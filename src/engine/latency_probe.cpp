#include "engine/latency_probe.h"

#include <chrono>
#include <thread>
#include <vector>

#include "engine/latency_stats.h"
#include "net/http_connection.h"
#include "net/socket_registry.h"
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "net/url.h"
#include "util/format.h"
#include "util/stop_signal.h"
#include "util/version.h"

namespace mrv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The server search's probes of every candidate, and a run's probes of its server (after one
// that warms the path up).
constexpr std::chrono::milliseconds QUICK_TIMEOUT{900};
constexpr std::chrono::milliseconds WARM_UP_TIMEOUT{1000};
constexpr std::chrono::milliseconds PROBE_TIMEOUT{1200};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The ping endpoint, else the download endpoint a server was given, else the standard one.
std::string ping_path(const Server& server) {
    if (!server.ping_path.empty()) return server.ping_path;
    return server.download_path.empty() ? "empty.php" : server.download_path;
}

// "r=" and the Unix time with six decimals, so that no cache answers the probe.
std::string time_parameter() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return cache_buster(std::chrono::duration<double>(now).count());
}

}  // namespace

LatencyProbe::LatencyProbe(std::shared_ptr<TlsContext> tls, std::shared_ptr<SocketRegistry> sockets,
                           std::chrono::duration<double> connect_timeout, Route route)
    : tls_(std::move(tls)),
      sockets_(std::move(sockets)),
      connect_timeout_(connect_timeout),
      route_(std::move(route)) {}

std::optional<double> LatencyProbe::tcp_ping(const std::string& url,
                                             std::chrono::milliseconds timeout,
                                             const std::atomic<bool>* abort, const Route& route) {
    const HostPort hp = host_port(url);
    if (hp.host.empty()) return std::nullopt;
    try {
        const auto start = Clock::now();
        const auto socket = connect_tcp(hp.host, hp.port, timeout, timeout, abort, route);
        return ms_since(start);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> LatencyProbe::quick_ping(const Server& server, const Route& route,
                                               const std::atomic<bool>* abort) {
    const std::string& address = server.address;
    const bool warmed = tcp_ping(address, QUICK_TIMEOUT, abort, route).has_value();
    std::vector<double> values;
    for (int i = 0; i < 2; ++i) {
        if (abort != nullptr && abort->load()) break;
        if (const auto value = tcp_ping(address, QUICK_TIMEOUT, abort, route))
            values.push_back(*value);
        // A host that answered neither the warm-up nor this one is not worth a third wait.
        if (!warmed && values.empty()) break;
        std::this_thread::sleep_for(5ms);
    }
    if (values.empty()) return std::nullopt;
    return middle_value(std::move(values));
}

std::optional<double> LatencyProbe::http_ping(const Server& server) const {
    const std::string url = build_endpoint(server.address, ping_path(server));
    try {
        auto conn = HttpConnection::open(url, *tls_, sockets_, connect_timeout_, nullptr, route_);
        if (!conn) return std::nullopt;
        const std::string target = append_query(request_path(url), time_parameter());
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

std::optional<PingResult> LatencyProbe::measure(const Server& server, const StopSignal& stop,
                                                int count) const {
    const std::string& address = server.address;
    tcp_ping(address, WARM_UP_TIMEOUT, &stop.flag(), route_);
    std::vector<double> values;
    int failures_in_a_row = 0;
    for (int attempt = 0; attempt < count; ++attempt) {
        if (stop.is_set()) break;
        if (const auto value = tcp_ping(address, PROBE_TIMEOUT, &stop.flag(), route_)) {
            values.push_back(*value);
            failures_in_a_row = 0;
        } else if (++failures_in_a_row >= 3 && values.empty()) {
            break;
        }
        std::this_thread::sleep_for(15ms);
    }
    if (values.empty() && !stop.is_set()) {
        if (const auto value = http_ping(server)) values.push_back(*value);
    }
    if (values.empty()) return std::nullopt;
    const auto [ping, jitter] = ping_and_jitter(values);
    return PingResult{ping, jitter, ping_spread(std::move(values))};
}

}  // namespace mrv
