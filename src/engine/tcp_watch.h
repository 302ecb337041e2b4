#pragma once
// The kernel's TCP statistics of a phase's connections, sampled as the phase goes and summed up
// at its end: the smoothed round trips, the least one, and the share of bytes sent again.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine_events.h"
#include "platform/tcp_stats.h"

namespace mrv {

class Socket;

class TcpWatch {
public:
    // One sample of each of `sockets`; those the system tells nothing about are left out.
    void sample(const std::vector<std::shared_ptr<Socket>>& sockets);
    // The figures so far; the retransmitted share only when `sending` (a receiver's kernel does
    // not see what the other end sent again).
    TcpFigures figures(bool sending) const;

private:
    std::vector<double> smoothed_ms_;
    std::optional<double> least_ms_;
    // Each connection's latest counts, by the connection: a weak reference keeps its key from
    // being handed to a later socket.
    std::map<std::weak_ptr<Socket>, TcpStats, std::owner_less<>> latest_;
};

}  // namespace mrv
