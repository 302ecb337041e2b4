#pragma once
// The bytes a run's connections moved on the wire, each connection counted once as it closes.

#include <atomic>
#include <cstdint>

#include "platform/socket_traffic.h"

namespace mrv {

class WireMeter {
public:
    // Adds what the socket `fd` moved; called once per socket, just before it is closed.
    void count(int fd) noexcept;
    SocketTraffic total() const noexcept;

private:
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> sent_{0};
};

}  // namespace mrv
