/*
 * Implements the socket calls on Linux as thin wrappers that leave their error in errno, where
 * last_error() picks it up before another call can overwrite it. A connect takes three steps:
 * start_connect begins it, wait_writable reports that it has ended, and connect_result tells how.
 * Waits, sends and receives interrupted by a signal are repeated here, so callers do not see EINTR
 * from them.
 */
#include "net/socket_system.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

namespace mrv::os_socket {

void start_once() {
    static std::once_flag once;
    // The setting is process-wide, so it also covers writes that do not go through send_nowait,
    // such as OpenSSL's.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int open_stream(int family) {
    // Setting both flags at creation leaves no moment in which another thread could start a
    // program that inherits the descriptor.
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void close(int fd) noexcept {
    ::close(fd);
}

void shutdown_both(int fd) noexcept {
    ::shutdown(fd, SHUT_RDWR);
}

void set_blocking(int fd, bool blocking) noexcept {
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void tune_stream(int fd, std::chrono::milliseconds io_timeout) noexcept {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(io_timeout).count();
    // 1500 ms is 1500000 us, which splits into 1 s and 500000 us. A zero time-out means the calls
    // wait without limit.
    const timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void set_receive_low_water(int fd, std::size_t bytes) noexcept {
    const int mark = static_cast<int>(std::min<std::size_t>(bytes, INT_MAX));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark);
}

int start_connect(int fd, const sockaddr* address, std::size_t size) {
    if (::connect(fd, address, static_cast<socklen_t>(size)) == 0 || errno == EINPROGRESS) return 0;
    return errno;
}

int connect_result(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so an outcome can be collected only once.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

int wait_writable(std::span<Writable> sockets, std::chrono::milliseconds timeout) {
    std::vector<pollfd> polled;
    polled.reserve(sockets.size());
    for (const Writable& s : sockets) polled.push_back({s.fd, POLLOUT, 0});
    // poll takes a negative limit as "wait forever"; the clamp turns an overdue time-out into an
    // immediate check.
    const int limit = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    int rc = 0;
    while ((rc = ::poll(polled.data(), polled.size(), limit)) < 0 && errno == EINTR) {
    }
    // Errors and hang-ups set revents even though only POLLOUT was asked for, so a refused connect
    // is marked ready too.
    for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = polled[i].revents != 0;
    return rc;
}

long send_nowait(int fd, const char* data, std::size_t size) {
    ssize_t n = 0;
    // MSG_DONTWAIT applies to this call alone, so a blocking socket stays blocking for its reads.
    while ((n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(n);
}

long receive(int fd, char* buffer, std::size_t capacity) {
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, capacity, 0)) < 0 && errno == EINTR) {
    }
    return static_cast<long>(n);
}

std::size_t unacknowledged_bytes(int fd) noexcept {
    int queued = 0;
    // For TCP this count covers bytes still unsent as well as those sent and not yet acknowledged.
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
}

int last_error() noexcept {
    return errno;
}

void clear_error() noexcept {
    errno = 0;
}

bool would_block(int error) noexcept {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool interrupted(int error) noexcept {
    return error == EINTR;
}

std::string error_text(int error) {
    return std::strerror(error);
}

int timed_out_error() noexcept {
    return ETIMEDOUT;
}

int cancelled_error() noexcept {
    return ECANCELED;
}

int broken_error() noexcept {
    return EPIPE;
}

bool lookup_lacks_family(int lookup_error) noexcept {
    return lookup_error == EAI_ADDRFAMILY || lookup_error == EAI_NODATA ||
           lookup_error == EAI_NONAME || lookup_error == EAI_FAMILY;
}

std::string lookup_error_text(int lookup_error) {
    return ::gai_strerror(lookup_error);
}

}  // namespace mrv::os_socket
