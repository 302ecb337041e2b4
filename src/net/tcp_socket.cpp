/*
 * Resolves a host, tries its addresses one after another on a route, and wraps the first connected
 * descriptor in a Socket. One deadline, taken before the lookup, is shared by the attempts, which
 * run non-blocking so that they can watch both the deadline and the abort flag. Once connected,
 * the descriptor turns blocking with I/O time-outs. The Socket then owns it: a shutdown leaves it
 * open, and the destructor closes it.
 */
#include "net/tcp_socket.h"

#include <algorithm>

#include "net/socket_system.h"

namespace mrv {
namespace {

using Clock = std::chrono::steady_clock;

// One attempt on one resolved address; returns the socket or -1 with `error` set.
int connect_one(const addrinfo* ai, const Route& route, Clock::time_point deadline,
                const std::atomic<bool>* abort, int& error) {
    // A NetError thrown here is not caught by connect_tcp, so it ends the whole connect rather
    // than moving on to the next address.
    const int fd = open_on_route(route, *ai);
    if (fd < 0) {
        error = os_socket::last_error();
        return -1;
    }
    error = os_socket::start_connect(fd, ai->ai_addr, ai->ai_addrlen);
    // Wait in short slices so that an abort is noticed quickly.
    while (error == 0) {
        if (abort != nullptr && abort->load()) {
            error = os_socket::cancelled_error();
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            error = os_socket::timed_out_error();
            break;
        }
        os_socket::Writable connecting{fd};
        // With 120 ms left the waits are at most 50, 50 and 20 ms, so an abort is noticed after
        // about 50 ms at worst.
        const int rc = os_socket::wait_writable({&connecting, 1},
                                                std::min(left, std::chrono::milliseconds(50)));
        if (rc < 0) {
            error = os_socket::last_error();
            break;
        }
        // Zero means only that this slice ran out: `error` is still 0 and the loop goes round
        // again. A failed connect sets `error`, which ends the loop.
        if (rc > 0) {
            error = os_socket::connect_result(fd);
            if (error == 0) return fd;
        }
    }
    // `error` was saved before this call, which may overwrite the system's last error.
    os_socket::close(fd);
    return -1;
}

}  // namespace

Socket::~Socket() {
    if (fd_ < 0) return;
    // The meter is given the descriptor, so it has to run while that is still open.
    if (meter_) meter_->count(fd_);
    os_socket::close(fd_);
}

void Socket::shutdown_both() noexcept {
    os_socket::shutdown_both(fd_);
}

IpFamily Socket::family() const noexcept {
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size) != 0) return IpFamily::Any;
    if (own.ss_family == AF_INET) return IpFamily::V4;
    return own.ss_family == AF_INET6 ? IpFamily::V6 : IpFamily::Any;
}

std::optional<std::string> Socket::local_address() const {
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size) != 0) return std::nullopt;
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&own), size, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return std::nullopt;
    std::string text = host;
    // A link-local address comes with its zone ("fe80::1%eth0"); the interface is told apart.
    return text.substr(0, text.find('%'));
}

std::size_t Socket::unacknowledged_bytes() const noexcept {
    return os_socket::unacknowledged_bytes(fd_);
}

void Socket::set_nonblocking(bool on) noexcept {
    os_socket::set_blocking(fd_, !on);
}

void Socket::set_receive_low_water(std::size_t bytes) noexcept {
    os_socket::set_receive_low_water(fd_, bytes);
}

bool Socket::wait_writable() const noexcept {
    // With the default io time-out of zero this only checks the current state and does not wait.
    os_socket::Writable self{fd_};
    // An error or a hang-up counts as ready: the next write says what happened.
    return os_socket::wait_writable({&self, 1}, io_timeout_) != 0;
}

namespace {

int address_family(IpFamily family) {
    if (family == IpFamily::V4) return AF_INET;
    return family == IpFamily::V6 ? AF_INET6 : AF_UNSPEC;
}

}  // namespace

AddressList resolve_tcp(const std::string& host, int port, IpFamily family) {
    addrinfo hints{};
    hints.ai_family = address_family(family);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // On Windows name lookups need Winsock running, so this must come before getaddrinfo.
    os_socket::start_once();
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 && family != IpFamily::Any && os_socket::lookup_lacks_family(rc))
        throw NetError("у сервера " + host + " нет адреса " + ip_family_label(family));
    if (rc != 0)
        throw NetError("не удалось найти адрес " + host + ": " + os_socket::lookup_error_text(rc));
    return AddressList(found, ::freeaddrinfo);
}

bool has_address(const std::string& host, IpFamily family) {
    try {
        // The port plays no part in the answer, so 0 will do. Any lookup failure, not just a
        // missing family, ends up as false.
        resolve_tcp(host, 0, family);
        return true;
    } catch (const NetError&) {
        return false;
    }
}

std::shared_ptr<Socket> connect_tcp(const std::string& host, int port,
                                    std::chrono::duration<double> timeout,
                                    std::chrono::duration<double> io_timeout,
                                    const std::atomic<bool>* abort, const Route& route) {
    // Time spent on the lookup and on earlier addresses is taken from what later addresses get.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    const AddressList found = resolve_tcp(host, port, route.family);
    int error = os_socket::timed_out_error();
    int fd = -1;
    bool tried = false;
    // `error` keeps the last attempt's failure, and that is the one reported. After an abort the
    // remaining addresses each give up at their first check.
    for (const addrinfo* ai = found.get(); ai != nullptr && fd < 0; ai = ai->ai_next) {
        if (!route_takes(route, *ai)) continue;
        tried = true;
        fd = connect_one(ai, route, deadline, abort, error);
    }
    // Separates "no usable address" from "all attempts failed". A successful lookup yields at
    // least one entry, so `*found` exists.
    if (!tried) throw NetError(route_lacks_family(route, *found));
    if (fd < 0) {
        throw NetError("не удалось подключиться к " + host + ":" + std::to_string(port) + ": " +
                       (error == os_socket::timed_out_error() ? "время ожидания истекло"
                                                              : os_socket::error_text(error)));
    }
    const auto io_ms = std::chrono::duration_cast<std::chrono::milliseconds>(io_timeout);
    auto socket = std::make_shared<Socket>(fd, io_ms, route.meter);
    // The connect left the descriptor non-blocking; unless it is switched back, reads would return
    // at once instead of waiting up to the io time-out.
    os_socket::set_blocking(fd, true);
    os_socket::tune_stream(fd, io_ms);
    return socket;
}

}  // namespace mrv
