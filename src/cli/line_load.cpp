/*
 * Turns two readings of the traffic counters into Mbit/s and judges each direction against a share
 * of the last test's speed. The functions keep no state, and busy_direction() takes its limits
 * from busy_thresholds(), which callers can also use to show the same figures.
 */
#include "cli/line_load.h"

namespace mrv::cli {
namespace {

double mbps(std::uint64_t before, std::uint64_t after, std::chrono::duration<double> span) {
    // Guards the unsigned subtraction against wrapping and the division against zero. Otherwise
    // 5,000,000 bytes in 2 s are 40,000,000 bits, or 20 Mbit/s.
    if (after < before || span.count() <= 0.0) return 0.0;
    return static_cast<double>(after - before) * 8.0 / span.count() / 1'000'000.0;
}

bool above(double rate, double threshold) {
    // A last speed of zero gives a zero threshold, which would otherwise make the slightest
    // traffic count as busy. Traffic equal to the threshold is still idle.
    return threshold > 0.0 && rate > threshold;
}

}  // namespace

LineRate line_rate(const InterfaceCounters& before, const InterfaceCounters& after,
                   std::chrono::duration<double> span) {
    return {mbps(before.received, after.received, span), mbps(before.sent, after.sent, span)};
}

LastSpeeds busy_thresholds(const LastSpeeds& last, int percent) {
    // Last speeds of 100 and 40 Mbit/s at 20 percent give thresholds of 20 and 8.
    const double share = percent / 100.0;
    return {last.download_mbps * share, last.upload_mbps * share};
}

std::optional<BusyDirection> busy_direction(const LineRate& rate,
                                            const std::optional<LastSpeeds>& last, int percent) {
    if (!last) return std::nullopt;
    const LastSpeeds threshold = busy_thresholds(*last, percent);
    if (above(rate.received_mbps, threshold.download_mbps)) return BusyDirection::Download;
    if (above(rate.sent_mbps, threshold.upload_mbps)) return BusyDirection::Upload;
    return std::nullopt;
}

const char* direction_name(BusyDirection direction) {
    return direction == BusyDirection::Download ? "download" : "upload";
}

}  // namespace mrv::cli
