/*
 * Runs the server's socket calls on POSIX sockets, with poll providing the time limits. listen_on
 * resolves the host and keeps the first address that it can bind and listen on. accept_within then
 * hands out non-blocking connections, which receive_within and send_within use for one transfer
 * per call. The caller owns each returned descriptor and gives it back through close.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/listening_socket.h"

namespace mrv::listening {
namespace {

constexpr int BACKLOG = 16;

bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd polled{fd, events, 0};
    // poll waits forever on a negative limit, so a timeout of -5 ms becomes 0, which only checks
    // the present state.
    const int limit = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    int rc = 0;
    while ((rc = ::poll(&polled, 1, limit)) < 0 && errno == EINTR) {
    }
    // An error or a hang-up also counts as ready, so the call that follows can report it.
    return rc > 0;
}

std::string numeric_address(const sockaddr_storage& address, socklen_t size) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, port,
                      sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    // Brackets keep an IPv6 address apart from its port, as in "[::1]:9105".
    const std::string shown = address.ss_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
    return shown + ":" + port;
}

}  // namespace

Listener listen_on(const std::string& host, std::uint16_t port) {
    // A peer that goes away mid-answer must not end the process.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return {.error = ::gai_strerror(rc)};
    Listener listener;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            listener.error = std::strerror(errno);
            continue;
        }
        // Lets a restarted server bind its port again while old connections are still in
        // TIME_WAIT.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(fd, BACKLOG) != 0) {
            // The reason is read before the socket is closed, since close may change errno.
            listener.error = std::strerror(errno);
            ::close(fd);
            continue;
        }
        // With port 0 the system picks the port during bind, so the real one has to be asked for
        // afterwards.
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        // Replaces the whole result, which also clears an error left by an address that failed
        // earlier.
        listener = {.fd = fd, .address = numeric_address(bound, size)};
        break;
    }
    ::freeaddrinfo(found);
    return listener;
}

int accept_within(int listener, std::chrono::milliseconds timeout) {
    if (!wait_for(listener, POLLIN, timeout)) return -1;
    // The connection is non-blocking because poll promises room for some bytes, not for all of
    // them: a large send could otherwise block past the timeout.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

long receive_within(int fd, char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) {
    if (!wait_for(fd, POLLIN, timeout)) return -1;
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, capacity, 0)) < 0 && errno == EINTR) {
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
    return static_cast<long>(n);
}

long send_within(int fd, std::string_view data, std::chrono::milliseconds timeout) {
    if (!wait_for(fd, POLLOUT, timeout)) return -1;
    ssize_t n = 0;
    while ((n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
    return static_cast<long>(n);
}

void close(int fd) noexcept {
    ::close(fd);
}

}  // namespace mrv::listening
