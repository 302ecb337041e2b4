#pragma once
// The operating system's TCP sockets, in the calls the connections make: this header, and one
// source per system (socket_system_posix.cpp, socket_system_win.cpp) chosen by CMake. A socket is
// an int on every system, as OpenSSL takes it.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

namespace mrv::os_socket {

// Prepares the process once: Winsock started; on POSIX a write to a socket that was shut down
// fails with an error instead of ending the process.
void start_once();

// A new non-blocking TCP socket of `family` that started programs do not inherit; -1 on failure.
int open_stream(int family);
void close(int fd) noexcept;
// Both directions, waking whoever is blocked on the socket.
void shutdown_both(int fd) noexcept;
void set_blocking(int fd, bool blocking) noexcept;
// Sends without delay (Nagle off) and bounds each blocking read and write by `io_timeout`.
void tune_stream(int fd, std::chrono::milliseconds io_timeout) noexcept;

// Starts connecting the non-blocking `fd`: 0 when done at once or under way, else the error.
int start_connect(int fd, const sockaddr* address, std::size_t size);
// The outcome of a finished non-blocking connect: 0, or its error.
int connect_result(int fd);

struct Writable {
    int fd;
    bool ready = false;  // room to write, a connect that finished, or an error to collect
};
// Waits up to `timeout` for any of `sockets` to be writable and marks those that are. Returns
// how many are, 0 after the time-out, -1 on an error (see last_error).
int wait_writable(std::span<Writable> sockets, std::chrono::milliseconds timeout);

// What the socket took, at most `size`, without waiting: -1 with last_error() when it took
// nothing (would_block) or failed.
long send_nowait(int fd, const char* data, std::size_t size);
// What arrived, at most `capacity`, waiting up to the io time-out: 0 at the end of the stream,
// -1 with last_error() on failure or time-out (would_block).
long receive(int fd, char* buffer, std::size_t capacity);

// A blocked read waits, and the reader is woken, only once `bytes` have arrived (or the stream
// ends or fails). Does nothing where the system has no such mark.
void set_receive_low_water(int fd, std::size_t bytes) noexcept;

// Bytes written to the socket that the peer has not acknowledged yet (0 where the system cannot
// tell).
std::size_t unacknowledged_bytes(int fd) noexcept;

// The error of this thread's last socket call (OpenSSL's socket reads and writes included), and
// its meaning.
int last_error() noexcept;
void clear_error() noexcept;
bool would_block(int error) noexcept;  // nothing now, or the io time-out passed
bool interrupted(int error) noexcept;
std::string error_text(int error);
int timed_out_error() noexcept;
int cancelled_error() noexcept;
int broken_error() noexcept;  // the connection is gone

// Whether a lookup failed because the host has no address of the family asked for.
bool lookup_lacks_family(int lookup_error) noexcept;
std::string lookup_error_text(int lookup_error);

}  // namespace mrv::os_socket
