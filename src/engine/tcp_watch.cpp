/*
 * Gathers kernel readings of a phase's sockets over repeated sample() calls, which figures() then
 * reduces to one summary without altering them; neither takes a lock, so callers must not overlap
 * the two.
 */
#include "engine/tcp_watch.h"

#include <algorithm>

#include "engine/latency_stats.h"
#include "net/tcp_socket.h"
#include "util/format.h"

namespace mrv {
namespace {

double ms(std::chrono::microseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

void TcpWatch::sample(const std::vector<std::shared_ptr<Socket>>& sockets) {
    for (const auto& socket : sockets) {
        const std::optional<TcpStats> stats = read_tcp_stats(socket->fd());
        // A socket shut down by a stop reads as closed with no round trip yet.
        if (!stats || stats->smoothed_rtt.count() == 0) continue;
        smoothed_ms_.push_back(ms(stats->smoothed_rtt));
        if (stats->min_rtt && stats->min_rtt->count() > 0)
            least_ms_ = std::min(least_ms_.value_or(ms(*stats->min_rtt)), ms(*stats->min_rtt));
        // Overwritten, not added: the counts are running totals, so summing samples would count
        // the same bytes repeatedly. Entries of closed connections stay and still enter the share.
        latest_[socket] = *stats;
    }
}

TcpFigures TcpWatch::figures(bool sending) const {
    TcpFigures figures;
    figures.samples = static_cast<int>(smoothed_ms_.size());
    if (smoothed_ms_.empty()) return figures;
    std::vector<double> sorted = smoothed_ms_;
    std::sort(sorted.begin(), sorted.end());
    figures.srtt_median_ms = round_half_even(sorted_median(sorted), 2);
    if (least_ms_) figures.min_rtt_ms = round_half_even(*least_ms_, 2);
    if (!sending) return figures;
    std::uint64_t sent = 0;
    std::uint64_t again = 0;
    for (const auto& [socket, stats] : latest_) {
        // A connection lacking either count is left out of both sums, so the ratio compares like
        // with like.
        if (!stats.bytes_sent || !stats.bytes_retransmitted) continue;
        sent += *stats.bytes_sent;
        again += *stats.bytes_retransmitted;
    }
    // 30,000 bytes again out of 2,000,000 sent gives 1.5; with nothing sent there is no division.
    if (sent > 0)
        figures.retransmitted_percent =
            round_half_even(100.0 * static_cast<double>(again) / static_cast<double>(sent), 2);
    return figures;
}

}  // namespace mrv
