// Winsock keeps a SOCKET in an int here, as OpenSSL and the connections do.
#include <winsock2.h>

#include <mstcpip.h>
#include <windows.h>

#include "platform/socket_traffic.h"

namespace mrv {
namespace {

// Windows counts a connection's payload but not its segments: each full segment of payload
// carries the IP and TCP headers (and the Ethernet frame's), and about every second segment
// received is answered by a bare acknowledgement the other way.
constexpr std::uint64_t SEGMENT_HEADERS = 14 + 20 + 20 + 12;
constexpr std::uint64_t SEGMENTS_PER_ACK = 2;

std::uint64_t segments(std::uint64_t bytes, std::uint64_t mss) {
    return (bytes + mss - 1) / mss;
}

}  // namespace

SocketTraffic socket_traffic(int fd) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD size = 0;
    if (WSAIoctl(static_cast<SOCKET>(fd), SIO_TCP_INFO, &version, sizeof version, &info,
                 sizeof info, &size, nullptr, nullptr) != 0)
        return {};
    const std::uint64_t mss = info.Mss > 0 ? info.Mss : 1460;
    const std::uint64_t in = segments(info.BytesIn, mss);
    const std::uint64_t out = segments(info.BytesOut, mss);
    return {.received = info.BytesIn + SEGMENT_HEADERS * (in + out / SEGMENTS_PER_ACK),
            .sent = info.BytesOut + SEGMENT_HEADERS * (out + in / SEGMENTS_PER_ACK)};
}

}  // namespace mrv
