#pragma once
// Blocking TCP sockets with bounded connects and I/O time-outs. A socket can be shut down from
// another thread, which wakes whoever is blocked on it.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "net/route.h"
#include "util/ip_family.h"

struct addrinfo;

namespace mrv {

// Where a test connection failed: TLS (a refused handshake or certificate, a broken record), or
// anywhere else on the way (a name lookup, a connect, the HTTP exchange).
enum class NetFailure { Network, Tls };

// A failure of a test connection; `what()` describes it for the user.
class NetError : public std::runtime_error {
public:
    explicit NetError(const std::string& text, NetFailure kind = NetFailure::Network)
        : std::runtime_error(text), kind_(kind) {}

    NetFailure kind() const noexcept { return kind_; }

private:
    NetFailure kind_;
};

class Socket {
public:
    // `meter`, when given, counts what the socket moved as it closes.
    explicit Socket(int fd, std::chrono::milliseconds io_timeout = {},
                    std::shared_ptr<WireMeter> meter = nullptr)
        : fd_(fd), io_timeout_(io_timeout), meter_(std::move(meter)) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    // Both directions, from any thread; the descriptor stays open until the last owner lets go,
    // so a worker still using it can never hit a reused descriptor number.
    void shutdown_both() noexcept;
    // The family of the connection's own address (V4 or V6; Any when it cannot be told).
    IpFamily family() const noexcept;
    // The connection's own address, numeric; nothing when it cannot be told.
    std::optional<std::string> local_address() const;
    // Bytes written to the socket that the peer has not acknowledged yet.
    std::size_t unacknowledged_bytes() const noexcept;

    // Writes return at once with what the kernel took while this is on; reads then do too.
    void set_nonblocking(bool on) noexcept;
    // Blocked reads wait for `bytes` (or the end of the stream) before they return.
    void set_receive_low_water(std::size_t bytes) noexcept;
    // Waits at most the io time-out for room in the send buffer; false when there is none.
    bool wait_writable() const noexcept;

private:
    int fd_;
    std::chrono::milliseconds io_timeout_;
    std::shared_ptr<WireMeter> meter_;
};

// The addresses of `host`:`port` in the resolver's order (only of `family`, unless Any). A host
// without an address of the family, or one that cannot be found, is a NetError that says so.
using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;
AddressList resolve_tcp(const std::string& host, int port, IpFamily family);

// Whether `host` has an address of `family` (any address for Any).
bool has_address(const std::string& host, IpFamily family);

// Resolves `host` (only to addresses of the route's family, unless Any) and connects on `route`
// within `timeout`; gives up early once `abort` becomes true. The returned socket is blocking
// with `io_timeout` on every read and write and counted by the route's meter. A host without an
// address of the family, or one the route's interface cannot reach, is a NetError that says so.
std::shared_ptr<Socket> connect_tcp(const std::string& host, int port,
                                    std::chrono::duration<double> timeout,
                                    std::chrono::duration<double> io_timeout,
                                    const std::atomic<bool>* abort = nullptr,
                                    const Route& route = {});

}  // namespace mrv
