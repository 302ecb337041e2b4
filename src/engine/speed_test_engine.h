#pragma once
// The measurement engine: chooses the test server with the lowest connect time, measures ping
// and jitter, then download and upload speed on many parallel connections, and reports progress
// to an EngineObserver (the window's bridge, the command line's progress line).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_observer.h"
#include "engine/latency_probe.h"
#include "engine/limit_finding.h"
#include "engine/run_plan.h"
#include "engine/server.h"
#include "engine/throughput_phase.h"
#include "settings/config.h"
#include "settings/run_limits.h"
#include "util/stop_signal.h"

namespace mrv {

class SocketRegistry;
class TlsContext;

class SpeedTestEngine {
public:
    static constexpr int CK_SIZE = 30;
    static constexpr std::size_t UPLOAD_CHUNK = 16 * 1024 * 1024;
    static constexpr std::chrono::seconds WARMUP{2};
    static constexpr std::chrono::seconds CONNECT_TIMEOUT{6};
    static constexpr std::chrono::seconds SEARCH_TIMEOUT{15};
    static constexpr int MAX_PROBE_THREADS = 32;

    explicit SpeedTestEngine(std::shared_ptr<Config> config = nullptr,
                             std::shared_ptr<EngineObserver> observer = nullptr);
    ~SpeedTestEngine();
    SpeedTestEngine(const SpeedTestEngine&) = delete;
    SpeedTestEngine& operator=(const SpeedTestEngine&) = delete;

    // The server list is replaced as a whole; a run keeps the list it found when it started.
    void set_servers(std::vector<Server> servers);
    std::shared_ptr<const std::vector<Server>> servers() const;
    void set_server_loader(ServerLoader loader);
    // Whether phases time round trips and probe responsiveness while they run, and a run
    // probes responsiveness before them (on by default; off only to measure what the probes
    // cost the phase).
    void set_loaded_latency(bool on);

    std::string endpoint(const Server& server, Phase phase) const;
    // Ping and jitter of `server` (LatencyProbe::measure) on `route`, cut short by a cancel;
    // nothing when the server answered no probe.
    std::optional<PingResult> measure_ping(const Server& server, const Route& route = {},
                                           int count = 8);
    // Responsiveness of `server` while the line is idle: IDLE_RESPONSIVENESS_PROBES probes, or
    // what IDLE_RESPONSIVENESS_LIMIT allows, on `route`, cut short by a cancel.
    Responsiveness measure_idle_responsiveness(const Server& server, const Route& route = {});
    static constexpr int IDLE_RESPONSIVENESS_PROBES = 20;
    static constexpr std::chrono::seconds IDLE_RESPONSIVENESS_LIMIT{3};
    // The server of `servers` (else of the engine's list) with the lowest connect time on
    // `route`.
    std::optional<ChosenServer> find_best_server(
        const std::optional<std::vector<Server>>& servers = std::nullopt, bool silent = false,
        const Route& route = {});
    void cancel();
    // Cancels the run numbered `run`, also when its worker has not started it yet.
    void cancel(std::uint64_t run);
    // One run at a time: a run started while the last one is still winding down waits for it.
    // The run keeps to `plan` throughout. Every report of the run carries `run`, the caller's
    // number for it.
    std::optional<ResultRecord> run_test(const RunPlan& plan = {}, bool silent = false,
                                         std::uint64_t run = 0);
    // Bytes the phases of the last run moved, a run cut short or failed included: what a
    // metered link paid for it.
    std::uint64_t last_run_bytes() const { return run_bytes_.load(); }
    std::vector<Server> load_servers(const std::string& api_key);
    // One phase on `threads` connections (nothing: the default count for the phase).
    double run_phase(Phase phase, const Server& server,
                     std::chrono::duration<double> length = run_limits::DEFAULT_PHASE,
                     std::optional<int> threads = std::nullopt, bool silent = false,
                     const Route& route = {});

    // Connections of a phase of a run that asked for `connections` (RunPlan::connections).
    static int connection_count(Phase phase, int connections);
    // The start of a phase of `length` that its speed leaves out.
    static std::chrono::duration<double> warmup(std::chrono::duration<double> length);
    // The phase length of a plan held to the range of run_limits; throws std::invalid_argument
    // for one that is no finite length.
    static std::chrono::duration<double> phase_length(std::chrono::duration<double> planned);

private:
    struct PhaseOutcome {
        double speed = 0.0;
        std::uint64_t bytes = 0;      // moved by the whole phase
        std::uint64_t responses = 0;  // HTTP responses the workers got
        ConnectionError last_error;   // the last connection failure, for a phase that moved nothing
        std::optional<int> refused_status;         // the last answer without data (3xx, 4xx, 5xx)
        LoadedLatency loaded;                      // round trips taken after the warm-up
        Responsiveness responsiveness;             // of the probes after the warm-up
        TcpFigures tcp;                            // what the kernel saw of the connections
        std::optional<IpFamily> family;            // of the connections the phase made
        std::optional<std::string> local_address;  // the computer's own, of its first connection
        PhaseLoad load;                            // the figures the limit rules read
        std::optional<double> cpu_seconds_per_gb;  // the program's CPU time over the bytes
    };

    // Joins the workers of an ended phase that have finished; the rest (a worker can sit in a name
    // lookup that nothing interrupts) are kept and joined once done, or by the destructor.
    void retire_workers(std::vector<PhaseWorker> workers);

    // The observer calls, each stamped with the run under way. A report is never worth failing
    // a measurement for: an observer's exception is swallowed.
    template <typename Call>
    void report(Call call) const noexcept;
    void report_status(const std::string& text) const noexcept;
    void fail(FailureCode code, const std::string& text) const noexcept;

    PhaseOutcome run_phase_workers(Phase phase, const Server& server,
                                   std::chrono::duration<double> length, int connections,
                                   const Route& route, bool silent);
    void close_all_sockets();
    // Why a phase of `length` that moved so little measured nothing; nothing when it measured.
    static std::optional<EngineFailure> nothing_measured(Phase phase, const PhaseOutcome& outcome,
                                                         std::chrono::duration<double> length);
    std::optional<ResultRecord> run_steps(const RunPlan& plan, bool silent);
    // The tiny object responsiveness probes fetch: the upload endpoint, empty.php unless the
    // server names another.
    std::string probe_target(const Server& server) const;
    // The catalogue of the server loader, which becomes the engine's list.
    ServerCatalogue load_catalogue(const std::string& api_key);
    using Interfaces = std::optional<std::vector<NetworkInterface>>;
    // The steps of a run on the route of its plan; `interfaces` tell which one it left through.
    std::optional<ResultRecord> run_on_route(const RunPlan& plan, const Route& route,
                                             const Interfaces& interfaces, bool silent);
    ResultRecord result_record(const Server& server, double dl, double ul,
                               const PingResult& latency) const;

    std::shared_ptr<Config> config_;
    std::shared_ptr<EngineObserver> observer_;
    mutable std::mutex servers_mutex_;
    std::shared_ptr<const std::vector<Server>> servers_;
    ServerLoader server_loader_;
    std::atomic<bool> loaded_latency_{true};

    std::mutex run_mutex_;
    std::atomic<std::uint64_t> run_number_{0};  // of the run under way, stamped on its events
    std::atomic<std::uint64_t> run_bytes_{0};
    std::atomic<std::uint64_t> cancelled_run_{0};
    StopSignal stop_event_;
    std::atomic<bool> cancelled_{false};
    std::shared_ptr<SocketRegistry> sockets_;
    std::shared_ptr<TlsContext> ssl_ctx_;
    int ck_size_ = CK_SIZE;
    std::vector<PhaseWorker> stragglers_;  // only touched by the thread running phases
};

template <typename Call>
void SpeedTestEngine::report(Call call) const noexcept {
    try {
        call(*observer_, run_number_.load());
    } catch (...) {
        // The measurement goes on whatever a receiver makes of the report.
    }
}

}  // namespace mrv
