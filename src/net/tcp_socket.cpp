#include "net/tcp_socket.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace mrv {
namespace {

using Clock = std::chrono::steady_clock;

// A write to a socket that a cancel has shut down must fail with EPIPE, not end the process.
void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

timeval to_timeval(std::chrono::duration<double> d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return timeval{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
}

// One attempt on one resolved address; returns the fd or -1 with `error` set.
int connect_one(const addrinfo* ai, Clock::time_point deadline, const std::atomic<bool>* abort,
                int& error) {
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        error = errno;
        ::close(fd);
        return -1;
    }
    // Poll in short slices so that an abort is noticed quickly.
    for (;;) {
        if (abort != nullptr && abort->load()) {
            error = ECANCELED;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            error = ETIMEDOUT;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        const int slice = static_cast<int>(std::min<long long>(left.count(), 50));
        const int rc = ::poll(&p, 1, slice);
        if (rc < 0 && errno != EINTR) {
            error = errno;
            break;
        }
        if (rc > 0) {
            int so_error = 0;
            socklen_t len = sizeof so_error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
            if (so_error == 0) return fd;
            error = so_error;
            break;
        }
    }
    ::close(fd);
    return -1;
}

}  // namespace

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

void Socket::shutdown_both() noexcept {
    ::shutdown(fd_, SHUT_RDWR);
}

IpFamily Socket::family() const noexcept {
    sockaddr_storage own{};
    socklen_t size = sizeof own;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size) != 0) return IpFamily::Any;
    if (own.ss_family == AF_INET) return IpFamily::V4;
    return own.ss_family == AF_INET6 ? IpFamily::V6 : IpFamily::Any;
}

std::size_t Socket::unacknowledged_bytes() const noexcept {
    int queued = 0;
    if (::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
}

void Socket::set_nonblocking(bool on) noexcept {
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

bool Socket::wait_writable() const noexcept {
    pollfd p{fd_, POLLOUT, 0};
    const auto limit = static_cast<int>(std::min<long long>(io_timeout_.count(), INT32_MAX));
    int rc = 0;
    while ((rc = ::poll(&p, 1, limit)) < 0 && errno == EINTR) {
    }
    // An error or a hang-up counts as ready: the next write says what happened.
    return rc != 0;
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
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    const bool family_missing =
        rc == EAI_ADDRFAMILY || rc == EAI_NODATA || rc == EAI_NONAME || rc == EAI_FAMILY;
    if (rc != 0 && family != IpFamily::Any && family_missing)
        throw NetError("у сервера " + host + " нет адреса " + ip_family_label(family));
    if (rc != 0) throw NetError("не удалось найти адрес " + host + ": " + ::gai_strerror(rc));
    return AddressList(found, ::freeaddrinfo);
}

bool has_address(const std::string& host, IpFamily family) {
    try {
        resolve_tcp(host, 0, family);
        return true;
    } catch (const NetError&) {
        return false;
    }
}

std::shared_ptr<Socket> connect_tcp(const std::string& host, int port,
                                    std::chrono::duration<double> timeout,
                                    std::chrono::duration<double> io_timeout,
                                    const std::atomic<bool>* abort, IpFamily family) {
    ignore_sigpipe_once();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    const AddressList found = resolve_tcp(host, port, family);
    int error = ETIMEDOUT;
    int fd = -1;
    for (const addrinfo* ai = found.get(); ai != nullptr && fd < 0; ai = ai->ai_next)
        fd = connect_one(ai, deadline, abort, error);
    if (fd < 0) {
        throw NetError("не удалось подключиться к " + host + ":" + std::to_string(port) + ": " +
                       (error == ETIMEDOUT ? "время ожидания истекло" : std::strerror(error)));
    }
    auto socket = std::make_shared<Socket>(
        fd, std::chrono::duration_cast<std::chrono::milliseconds>(io_timeout));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval tv = to_timeval(io_timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return socket;
}

}  // namespace mrv
