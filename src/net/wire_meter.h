#pragma once
// The bytes a run's connections moved on the wire, each connection counted once as it closes.

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/socket_traffic.h"

namespace mrv {

// What `payload` (the bytes of the bodies, each way) comes to on the wire, headers of TLS records
// (when `tls`) and of segments included: the run's figure where the system counts no sockets. The
// requests' own lines and the probes are left out; they are a small part of a run.
SocketTraffic wire_estimate(SocketTraffic payload, bool tls);

class WireMeter {
public:
    // Adds what the socket `fd` moved; called once per socket, just before it is closed.
    void count(int fd) noexcept;
    // Nothing once a socket was closed that the system could not tell of.
    std::optional<SocketTraffic> total() const noexcept;

private:
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<bool> unknown_{false};
};

}  // namespace mrv
