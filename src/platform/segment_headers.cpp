/*
 * Estimates traffic on the wire from payload counts, charging each direction for its own data
 * segments and for the acknowledgements of the other's.
 */
#include "platform/socket_traffic.h"

namespace mrv {
namespace {

// The Ethernet frame's header, IPv4's and TCP's with the timestamps option.
constexpr std::uint64_t SEGMENT_HEADERS = 14 + 20 + 20 + 12;
constexpr std::uint64_t SEGMENTS_PER_ACK = 2;
constexpr std::uint64_t ETHERNET_MSS = 1448;

// Rounds up: with an mss of 1448, 1449 bytes take two segments and 0 bytes none.
std::uint64_t segments(std::uint64_t bytes, std::uint64_t mss) {
    return (bytes + mss - 1) / mss;
}

}  // namespace

SocketTraffic with_segment_headers(SocketTraffic payload, std::uint64_t mss) {
    if (mss == 0) mss = ETHERNET_MSS;
    // For 14480 bytes received and none sent at 1448, `in` is 10: 660 header bytes are added to
    // received and 330 to sent.
    const std::uint64_t in = segments(payload.received, mss);
    const std::uint64_t out = segments(payload.sent, mss);
    return {.received = payload.received + SEGMENT_HEADERS * (in + out / SEGMENTS_PER_ACK),
            .sent = payload.sent + SEGMENT_HEADERS * (out + in / SEGMENTS_PER_ACK)};
}

}  // namespace mrv
