// The interfaces' traffic counters as the system keeps them, read for real: loopback carries
// what this process sends over it, and names of no interface give nothing.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/interface_counters.h"

namespace mrv {
namespace {

// Datagrams to a socket of this process's own over loopback; how many bytes went out.
std::uint64_t send_over_loopback(std::size_t datagrams, std::size_t size) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::vector<char> payload(size, 'x');
    std::uint64_t sent = 0;
    for (std::size_t i = 0; i < datagrams; ++i) {
        const auto n = sendto(fd, payload.data(), payload.size(), 0,
                              reinterpret_cast<sockaddr*>(&address), length);
        if (n > 0) sent += static_cast<std::uint64_t>(n);
    }
    close(fd);
    return sent;
}

// The counters of a real interface: what goes over loopback shows in both of its directions,
// and is no part of the total of the interfaces that carry the line.
TEST(InterfaceCounters, TrafficOverLoopbackShowsInItsCountersOnly) {
    const auto before = read_interface_counters("lo");
    ASSERT_TRUE(before.has_value());
    const std::uint64_t sent = send_over_loopback(200, 8000);
    ASSERT_GT(sent, 1'000'000u);
    const auto after = read_interface_counters("lo");
    ASSERT_TRUE(after.has_value());
    EXPECT_GE(after->sent - before->sent, sent);
    EXPECT_GE(after->received - before->received, sent);

    // The line's total without loopback: other traffic of the machine may add to it, but far
    // less than a megabyte goes elsewhere in the moment this takes.
    const auto line_before = read_interface_counters();
    ASSERT_TRUE(line_before.has_value());
    send_over_loopback(200, 8000);
    const auto line_after = read_interface_counters();
    ASSERT_TRUE(line_after.has_value());
    EXPECT_LT(line_after->sent - line_before->sent, sent / 2);
}

TEST(InterfaceCounters, NamesOfNoInterfaceGiveNone) {
    for (const char* name : {"no-such-if0", ".", "..", "../lo", "lo/../lo", "lo/"})
        EXPECT_FALSE(read_interface_counters(name).has_value()) << name;
}

}  // namespace
}  // namespace mrv
