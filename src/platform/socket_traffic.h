#pragma once
// What one TCP connection has moved on the wire so far, in each direction: its payload (TLS
// records and all) and the headers of the segments that carried it, as the interface counts them.

#include <cstdint>
#include <optional>

namespace mrv {

struct SocketTraffic {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Of the connected (or connecting) TCP socket `fd`; nothing where the system cannot tell (Windows
// before 10 1703, Wine).
std::optional<SocketTraffic> socket_traffic(int fd);

// What `payload` comes to on an Ethernet link in segments of `mss` bytes: the frame, IP and TCP
// headers of each segment, and a bare acknowledgement the other way for about every second one.
SocketTraffic with_segment_headers(SocketTraffic payload, std::uint64_t mss);

}  // namespace mrv
