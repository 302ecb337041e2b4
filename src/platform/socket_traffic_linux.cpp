#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/socket_traffic.h"

namespace mrv {
namespace {

// What each segment adds to its payload on an Ethernet link: the frame header, the IP header
// and the TCP header (with the timestamps option when the connection agreed on it).
constexpr std::uint64_t ETHERNET_HEADER = 14;
constexpr std::uint64_t IPV4_HEADER = 20;
constexpr std::uint64_t IPV6_HEADER = 40;
constexpr std::uint64_t TCP_HEADER = 20;
constexpr std::uint64_t TIMESTAMPS_OPTION = 12;

}  // namespace

std::optional<SocketTraffic> socket_traffic(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
    sockaddr_storage own{};
    socklen_t own_size = sizeof own;
    const bool v6 = ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_size) == 0 &&
                    own.ss_family == AF_INET6;
    const std::uint64_t header =
        ETHERNET_HEADER + (v6 ? IPV6_HEADER : IPV4_HEADER) + TCP_HEADER +
        ((info.tcpi_options & TCPI_OPT_TIMESTAMPS) != 0 ? TIMESTAMPS_OPTION : 0);
    return SocketTraffic{.received = info.tcpi_bytes_received + header * info.tcpi_segs_in,
                         .sent = info.tcpi_bytes_sent + header * info.tcpi_segs_out};
}

}  // namespace mrv
