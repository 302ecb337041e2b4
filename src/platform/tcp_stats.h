#pragma once
// What the kernel knows of one TCP connection: its smoothed and its least round trip, and how
// many of the bytes it sent it had to send again.

#include <chrono>
#include <cstdint>
#include <optional>

namespace mrv {

struct TcpStats {
    std::chrono::microseconds smoothed_rtt{0};
    std::optional<std::chrono::microseconds> min_rtt;
    std::optional<std::uint64_t> bytes_sent;           // retransmissions included
    std::optional<std::uint64_t> bytes_retransmitted;  // nothing where the kernel does not count
};

// The statistics of the connected socket `socket`; nothing where the system gives none (an old
// kernel, Windows before 10 1703, Wine).
std::optional<TcpStats> read_tcp_stats(int socket);

}  // namespace mrv
