#pragma once
// What one TCP connection has moved on the wire so far, in each direction: its payload (TLS
// records and all) and the headers of the segments that carried it, as the interface counts them.

#include <cstdint>

namespace mrv {

struct SocketTraffic {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Of the connected (or connecting) TCP socket `fd`; zeros where the system cannot tell.
SocketTraffic socket_traffic(int fd);

}  // namespace mrv
