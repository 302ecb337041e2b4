#pragma once
// Probes of responsiveness: about every INTERVAL a fresh connection to the test server, timed in
// its three steps (TCP connect, TLS handshake, a GET of a tiny object), with at most
// MOST_IN_FLIGHT of them under way at once, while the line is idle or a phase fills it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_events.h"
#include "engine/responsiveness.h"
#include "net/route.h"

namespace mrv {

class SocketRegistry;
class TlsContext;

class ResponsivenessProber {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds INTERVAL{100};
    static constexpr int MOST_IN_FLIGHT = 3;
    // Each step of a probe gets this long; a probe that fails a step does not count.
    static constexpr std::chrono::seconds PROBE_TIMEOUT{3};

    // Starts probing `url` (the tiny object) on `route` with `tls`. The destructor stops.
    ResponsivenessProber(std::string url, std::shared_ptr<TlsContext> tls, Route route);
    ~ResponsivenessProber();
    ResponsivenessProber(const ResponsivenessProber&) = delete;
    ResponsivenessProber& operator=(const ResponsivenessProber&) = delete;

    // Waits until `count` probes have finished, `deadline` has come or `stop` is set.
    void wait_for(int count, Clock::time_point deadline, const std::atomic<bool>& stop);
    // Stops probing (probes under way are cut off and not counted) and sums up.
    Responsiveness finish();

private:
    void run();
    // The next probe's start, INTERVAL after the last one's (or now, when that has passed);
    // nothing once stopping.
    std::optional<Clock::time_point> claim_start(std::unique_lock<std::mutex>& lock);
    std::optional<ProbeTimes> probe() const;
    void stop();

    const std::string url_;
    const std::shared_ptr<TlsContext> tls_;
    const Route route_;
    const std::shared_ptr<SocketRegistry> sockets_;  // the probes' own: a stop cuts them short
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> last_start_;
    std::vector<ProbeTimes> finished_;
    std::vector<std::jthread> slots_;  // last: they start once the rest exists
};

}  // namespace mrv
