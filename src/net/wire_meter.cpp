#include "net/wire_meter.h"

namespace mrv {
namespace {

// A TLS 1.3 record carries at most 16 KiB of data, and adds its header, the inner content type
// and the AEAD tag to it.
constexpr std::uint64_t TLS_RECORD_DATA = 16384;
constexpr std::uint64_t TLS_RECORD_OVERHEAD = 5 + 1 + 16;

std::uint64_t in_records(std::uint64_t bytes) {
    return bytes + TLS_RECORD_OVERHEAD * ((bytes + TLS_RECORD_DATA - 1) / TLS_RECORD_DATA);
}

}  // namespace

SocketTraffic wire_estimate(SocketTraffic payload, bool tls) {
    if (tls) payload = {.received = in_records(payload.received), .sent = in_records(payload.sent)};
    return with_segment_headers(payload, 0);
}

void WireMeter::count(int fd) noexcept {
    const std::optional<SocketTraffic> traffic = socket_traffic(fd);
    if (!traffic) {
        unknown_.store(true);
        return;
    }
    received_.fetch_add(traffic->received);
    sent_.fetch_add(traffic->sent);
}

std::optional<SocketTraffic> WireMeter::total() const noexcept {
    if (unknown_.load()) return std::nullopt;
    return SocketTraffic{.received = received_.load(), .sent = sent_.load()};
}

}  // namespace mrv
