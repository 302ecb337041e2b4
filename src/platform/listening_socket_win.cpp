/*
 * Runs the server's socket calls on Winsock, with WSAPoll providing the time limits. listen_on
 * starts Winsock and keeps the first resolved address that it can bind and listen on, so it has to
 * come before the other calls. Accepted connections are made non-blocking, and receive_within and
 * send_within each do one transfer on them. Sockets travel as int and are turned back into SOCKET
 * at each system call.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/listening_socket.h"
#include "platform/system_error_text.h"

namespace mrv::listening {
namespace {

constexpr int BACKLOG = 16;

// Winsock calls fail until WSAStartup has run in the process; the once flag also makes threads
// that arrive together wait for it.
void start_winsock_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// An fd of -1 widens to all one bits, which is INVALID_SOCKET.
SOCKET handle(int fd) {
    return static_cast<SOCKET>(fd);
}

bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
    WSAPOLLFD polled{handle(fd), events, 0};
    // A negative limit would wait without end, so it becomes 0, and a very long one is cut to what
    // an int holds.
    const int limit = static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
    return WSAPoll(&polled, 1, limit) > 0;
}

std::string numeric_address(const sockaddr_storage& address, int size) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    const std::string shown = address.ss_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
    return shown + ":" + port;
}

}  // namespace

Listener listen_on(const std::string& host, std::uint16_t port) {
    start_winsock_once();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // Here getaddrinfo returns a Winsock error code, so the system's error text fits it.
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return {.error = system_error_text(rc)};
    Listener listener;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Without the no-inherit flag a child process could keep the port occupied after this one
        // closed the socket.
        const SOCKET s = WSASocketW(entry->ai_family, entry->ai_socktype, entry->ai_protocol,
                                    nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            listener.error = system_error_text(WSAGetLastError());
            continue;
        }
        // Another program must not take the port over while the agent holds it.
        const BOOL one = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                   sizeof one);
        if (bind(s, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) != 0 ||
            listen(s, BACKLOG) != 0) {
            // The error is read before closesocket, which may replace the thread's last error.
            listener.error = system_error_text(WSAGetLastError());
            closesocket(s);
            continue;
        }
        sockaddr_storage bound{};
        int size = sizeof bound;
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size);
        // Windows socket handles fit in 32 bits, so the narrowing to int loses nothing.
        listener = {.fd = static_cast<int>(s), .address = numeric_address(bound, size)};
        break;
    }
    freeaddrinfo(found);
    return listener;
}

int accept_within(int listener, std::chrono::milliseconds timeout) {
    if (!wait_for(listener, POLLRDNORM, timeout)) return -1;
    const SOCKET s = accept(handle(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return -1;
    // Being ready to write does not mean that all the data fits; on a blocking socket a large send
    // could outlast the timeout.
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    return static_cast<int>(s);
}

long receive_within(int fd, char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) {
    if (!wait_for(fd, POLLRDNORM, timeout)) return -1;
    // recv takes an int length, so a larger capacity is cut to INT_MAX instead of turning
    // negative.
    const int n =
        recv(handle(fd), buffer, static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), 0);
    if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? -1 : 0;
    return n;
}

long send_within(int fd, std::string_view data, std::chrono::milliseconds timeout) {
    if (!wait_for(fd, POLLWRNORM, timeout)) return -1;
    const int n = send(handle(fd), data.data(),
                       static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX)), 0);
    // A full send buffer gives -1, after which the connection is still usable; other errors give
    // 0.
    if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? -1 : 0;
    return n;
}

void close(int fd) noexcept {
    closesocket(handle(fd));
}

}  // namespace mrv::listening
