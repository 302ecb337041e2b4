// Winsock. A SOCKET is kept in an int, as OpenSSL keeps it: Windows hands out small handle
// values.
#include "net/socket_system.h"

#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/system_error_text.h"

namespace mrv::os_socket {
namespace {

SOCKET native(int fd) {
    return static_cast<SOCKET>(fd);
}

}  // namespace

void start_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int open_stream(int family) {
    const SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return -1;
    const int fd = static_cast<int>(s);
    set_blocking(fd, false);
    return fd;
}

void close(int fd) noexcept {
    closesocket(native(fd));
}

void shutdown_both(int fd) noexcept {
    shutdown(native(fd), SD_BOTH);
}

void set_blocking(int fd, bool blocking) noexcept {
    u_long non_blocking = blocking ? 0 : 1;
    ioctlsocket(native(fd), FIONBIO, &non_blocking);
}

void tune_stream(int fd, std::chrono::milliseconds io_timeout) noexcept {
    const BOOL one = TRUE;
    setsockopt(native(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
               sizeof one);
    const auto ms = static_cast<DWORD>(std::clamp<long long>(io_timeout.count(), 1, INT_MAX));
    setsockopt(native(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    setsockopt(native(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// Winsock has no receive low-water mark for TCP: every read wakes at the first bytes.
void set_receive_low_water(int, std::size_t) noexcept {}

int start_connect(int fd, const sockaddr* address, std::size_t size) {
    if (connect(native(fd), address, static_cast<int>(size)) == 0) return 0;
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? 0 : error;
}

int connect_result(int fd) {
    int error = 0;
    int size = sizeof error;
    if (getsockopt(native(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return WSAGetLastError();
    return error;
}

// select, not WSAPoll: WSAPoll leaves a refused connect unreported on many Windows versions,
// while select names it among the exceptions.
int wait_writable(std::span<Writable> sockets, std::chrono::milliseconds timeout) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    const std::size_t watched = std::min<std::size_t>(sockets.size(), FD_SETSIZE);
    for (std::size_t i = 0; i < watched; ++i) {
        FD_SET(native(sockets[i].fd), &writable);
        FD_SET(native(sockets[i].fd), &failed);
    }
    const long long ms = std::clamp<long long>(timeout.count(), 0, INT_MAX);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
    const int rc = select(0, nullptr, &writable, &failed, &limit);
    for (std::size_t i = 0; i < sockets.size(); ++i)
        sockets[i].ready = rc > 0 && i < watched &&
                           (FD_ISSET(native(sockets[i].fd), &writable) ||
                            FD_ISSET(native(sockets[i].fd), &failed));
    return rc == SOCKET_ERROR ? -1 : rc;
}

// Winsock has no per-call "don't wait": the socket is switched to non-blocking for the call.
long send_nowait(int fd, const char* data, std::size_t size) {
    set_blocking(fd, false);
    const int n = send(native(fd), data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    const int error = WSAGetLastError();
    set_blocking(fd, true);
    WSASetLastError(error);
    return n;
}

long receive(int fd, char* buffer, std::size_t capacity) {
    return recv(native(fd), buffer, static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), 0);
}

// What Windows 10 1703 and later say of a connection: the bytes sent and not yet acknowledged.
// Bytes still waiting in the send buffer are not among them, and older systems (and Wine) answer
// nothing: the count is then 0 and an upload counts what it handed over.
std::size_t unacknowledged_bytes(int fd) noexcept {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(native(fd), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                 nullptr, nullptr) != 0)
        return 0;
    return info.BytesInFlight;
}

int last_error() noexcept {
    return WSAGetLastError();
}

void clear_error() noexcept {
    WSASetLastError(0);
}

bool would_block(int error) noexcept {
    return error == WSAEWOULDBLOCK || error == WSAETIMEDOUT;
}

bool interrupted(int error) noexcept {
    return error == WSAEINTR;
}

std::string error_text(int error) {
    return system_error_text(error);
}

int timed_out_error() noexcept {
    return WSAETIMEDOUT;
}

int cancelled_error() noexcept {
    return ERROR_CANCELLED;
}

int broken_error() noexcept {
    return WSAESHUTDOWN;
}

bool lookup_lacks_family(int lookup_error) noexcept {
    return lookup_error == EAI_NONAME || lookup_error == EAI_NODATA || lookup_error == EAI_FAMILY;
}

std::string lookup_error_text(int lookup_error) {
    return error_text(lookup_error);
}

}  // namespace mrv::os_socket
