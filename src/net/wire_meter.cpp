#include "net/wire_meter.h"

namespace mrv {

void WireMeter::count(int fd) noexcept {
    const SocketTraffic traffic = socket_traffic(fd);
    received_.fetch_add(traffic.received);
    sent_.fetch_add(traffic.sent);
}

SocketTraffic WireMeter::total() const noexcept {
    return {.received = received_.load(), .sent = sent_.load()};
}

}  // namespace mrv
