#pragma once
// The few socket calls a small local server needs: listen on an address, take connections and
// exchange bytes, each wait bounded so that a stop is seen within one step. A socket is an int
// on every system, as elsewhere in the program.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mrv::listening {

struct Listener {
    int fd = -1;  // -1 when it could not be opened
    std::string
        address;        // what it is bound to, the port the system chose included: "127.0.0.1:9105"
    std::string error;  // why not, when fd is -1
};

// A listening TCP socket on `host` (a name or a numeric address) and `port` (0: any free one).
Listener listen_on(const std::string& host, std::uint16_t port);

// A connection that came within `timeout`, or -1.
int accept_within(int listener, std::chrono::milliseconds timeout);

// What arrived within `timeout`, at most `capacity`: -1 when nothing came in time, 0 at the end
// of the stream or on an error (the connection is no use then).
long receive_within(int fd, char* buffer, std::size_t capacity, std::chrono::milliseconds timeout);

// Sends what the peer takes within `timeout`: how many bytes went, -1 when it took none in time,
// 0 on an error (the connection is no use then).
long send_within(int fd, std::string_view data, std::chrono::milliseconds timeout);

void close(int fd) noexcept;

}  // namespace mrv::listening
