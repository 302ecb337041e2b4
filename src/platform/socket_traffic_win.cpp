// Winsock keeps a SOCKET in an int here, as OpenSSL and the connections do.
#include <winsock2.h>

#include <mstcpip.h>
#include <windows.h>

#include "platform/socket_traffic.h"

namespace mrv {

// Windows counts a connection's payload but not its segments.
std::optional<SocketTraffic> socket_traffic(int fd) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD size = 0;
    if (WSAIoctl(static_cast<SOCKET>(fd), SIO_TCP_INFO, &version, sizeof version, &info,
                 sizeof info, &size, nullptr, nullptr) != 0)
        return std::nullopt;
    return with_segment_headers({.received = info.BytesIn, .sent = info.BytesOut}, info.Mss);
}

}  // namespace mrv
