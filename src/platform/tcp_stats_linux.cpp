#include "platform/tcp_stats.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace mrv {
namespace {

// Whether the kernel's answer of `length` bytes reaches the end of the field at `offset`: an
// older kernel gives a shorter struct without the newer fields.
bool has_field(socklen_t length, std::size_t offset, std::size_t size) {
    return static_cast<std::size_t>(length) >= offset + size;
}

}  // namespace

std::optional<TcpStats> read_tcp_stats(int socket) {
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    if (!has_field(length, offsetof(tcp_info, tcpi_rtt), sizeof(info.tcpi_rtt)))
        return std::nullopt;
    TcpStats stats;
    stats.smoothed_rtt = std::chrono::microseconds(info.tcpi_rtt);
    if (has_field(length, offsetof(tcp_info, tcpi_min_rtt), sizeof(info.tcpi_min_rtt)))
        stats.min_rtt = std::chrono::microseconds(info.tcpi_min_rtt);
    if (has_field(length, offsetof(tcp_info, tcpi_bytes_sent), sizeof(info.tcpi_bytes_sent)))
        stats.bytes_sent = info.tcpi_bytes_sent;
    if (has_field(length, offsetof(tcp_info, tcpi_bytes_retrans), sizeof(info.tcpi_bytes_retrans)))
        stats.bytes_retransmitted = info.tcpi_bytes_retrans;
    return stats;
}

}  // namespace mrv
