/*
 * Fills TcpStats from one SIO_TCP_INFO query on the socket, with every optional field set on
 * success.
 */
#include "platform/tcp_stats.h"

// The order matters: mstcpip.h needs what winsock2.h declares.
#include <winsock2.h>

#include <mstcpip.h>

namespace mrv {

std::optional<TcpStats> read_tcp_stats(int socket) {
    // Version 0 asks for the TCP_INFO_v0 layout, so it must change together with the type of
    // `info`; a shorter answer is rejected whole.
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(static_cast<SOCKET>(socket), SIO_TCP_INFO, &version, sizeof(version), &info,
                 sizeof(info), &returned, nullptr, nullptr) != 0 ||
        returned < sizeof(info))
        return std::nullopt;
    TcpStats stats;
    stats.smoothed_rtt = std::chrono::microseconds(info.RttUs);
    stats.min_rtt = std::chrono::microseconds(info.MinRttUs);
    stats.bytes_sent = info.BytesOut;
    stats.bytes_retransmitted = info.BytesRetrans;
    return stats;
}

}  // namespace mrv
