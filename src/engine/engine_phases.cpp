// The engine's side of a throughput phase: the connection count, the sampling loop that turns the
// workers' byte counts into ticks and a final speed, and the workers that outlive their phase.

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/loaded_latency.h"
#include "engine/phase_speed.h"
#include "engine/responsiveness_prober.h"
#include "engine/speed_test_engine.h"
#include "engine/tcp_watch.h"
#include "engine/throughput_phase.h"
#include "net/socket_registry.h"
#include "platform/process_cpu.h"
#include "settings/run_limits.h"
#include "util/format.h"

namespace mrv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Less than this a second over a whole phase is no link at all (a modem of the last century
// moved more): what the server sent or took was not a measurement.
constexpr double LEAST_BYTES_PER_SECOND = 1000.0;

// Uploads take three quarters of the download connections, but no fewer than this.
constexpr long long FEWEST_UPLOAD_CONNECTIONS = 12;

// A phase's warm-up is this share of it, within SHORTEST_WARMUP and SpeedTestEngine::WARMUP.
constexpr double WARMUP_SHARE = 0.3;
constexpr std::chrono::milliseconds SHORTEST_WARMUP{500};

// Bytes in the GB of the CPU figure.
constexpr double BYTES_PER_GB = 1e9;

// How often the kernel's TCP statistics of a phase's connections are read.
constexpr std::chrono::milliseconds TCP_SAMPLE_INTERVAL{250};

// The path's round trip: the least the kernel saw on any of the phase's connections, or else the
// fastest connection setup's. The setup also holds the TLS handshake's computation, on a short
// path many times the round trip itself.
std::chrono::duration<double> path_round_trip(const TcpFigures& tcp,
                                              const ThroughputPhase& workers) {
    if (tcp.min_rtt_ms) return std::chrono::duration<double, std::milli>(*tcp.min_rtt_ms);
    return workers.round_trip().value_or(std::chrono::seconds(0));
}

}  // namespace

std::optional<EngineFailure> SpeedTestEngine::nothing_measured(
    Phase phase, const PhaseOutcome& outcome, std::chrono::duration<double> length) {
    if (static_cast<double>(outcome.bytes) >= LEAST_BYTES_PER_SECOND * length.count())
        return std::nullopt;
    const ConnectionError& error = outcome.last_error;
    // A server that never answered: the connection's own failure says it all.
    if (outcome.responses == 0 && !error.text.empty())
        return EngineFailure{
            error.kind == NetFailure::Tls ? FailureCode::TlsFailed : FailureCode::MeasuredNothing,
            error.text};
    const std::string what =
        phase == Phase::Download ? "скачивание не измерено: " : "отдача не измерена: ";
    const auto failure = [](std::string text) {
        return EngineFailure{FailureCode::MeasuredNothing, std::move(text)};
    };
    if (outcome.refused_status) {
        const int status = *outcome.refused_status;
        if (status >= 300 && status < 400)
            return failure(what + "сервер перенаправлял запросы (статус " + std::to_string(status) +
                           "), а данных не передал");
        return failure(what + "сервер отвечал статусом " + std::to_string(status));
    }
    if (!error.text.empty()) return failure(what + error.text);
    if (outcome.responses == 0)
        return failure(what + "сервер не ответил ни на один запрос за " + format_seconds(length) +
                       " с");
    return failure(what + "сервер " + (phase == Phase::Download ? "передал" : "принял") + " лишь " +
                   std::to_string(outcome.bytes) + " байт за " + format_seconds(length) + " с");
}

void SpeedTestEngine::retire_workers(std::vector<PhaseWorker> workers) {
    for (PhaseWorker& worker : workers) stragglers_.push_back(std::move(worker));
    std::erase_if(stragglers_, [](PhaseWorker& worker) {
        if (worker.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        worker.thread.join();
        return true;
    });
}

int SpeedTestEngine::connection_count(Phase phase, int connections) {
    const long long base = connections;
    const long long count =
        phase == Phase::Download ? base : std::max(FEWEST_UPLOAD_CONNECTIONS, base * 3 / 4);
    return static_cast<int>(
        std::clamp<long long>(count, run_limits::FEWEST_CONNECTIONS, run_limits::MOST_CONNECTIONS));
}

std::chrono::duration<double> SpeedTestEngine::warmup(std::chrono::duration<double> length) {
    return std::min<std::chrono::duration<double>>(
        WARMUP, std::max<std::chrono::duration<double>>(SHORTEST_WARMUP, WARMUP_SHARE * length));
}

double SpeedTestEngine::run_phase(Phase phase, const Server& server,
                                  std::chrono::duration<double> length, std::optional<int> threads,
                                  bool silent, const Route& route) {
    const int connections =
        threads ? std::clamp(*threads, run_limits::FEWEST_CONNECTIONS, run_limits::MOST_CONNECTIONS)
                : connection_count(phase, run_limits::DEFAULT_CONNECTIONS);
    return run_phase_workers(phase, server, length, connections, route, silent).speed;
}

SpeedTestEngine::PhaseOutcome SpeedTestEngine::run_phase_workers(
    Phase phase, const Server& server, std::chrono::duration<double> length, int connections,
    const Route& route, bool silent) {
    const double seconds = length.count();
    stop_event_.clear();
    ck_size_ = CK_SIZE;
    ThroughputPhase workers({.phase = phase,
                             .url = endpoint(server, phase),
                             .connections = connections,
                             .sockets = sockets_,
                             .tls = ssl_ctx_,
                             .upload_size = UPLOAD_CHUNK,
                             .connect_timeout = CONNECT_TIMEOUT,
                             .route = route});

    const auto start = Clock::now();
    const std::chrono::nanoseconds cpu_at_start = process_cpu_time();
    const double warmup = SpeedTestEngine::warmup(length).count();
    PhaseSampler sampler(warmup);
    // Latency and responsiveness under load are measured once the line is full, like the speed.
    std::optional<LoadedLatencyProber> prober;
    std::optional<ResponsivenessProber> responsiveness;
    TcpWatch tcp;
    auto next_tcp_sample = start;
    const auto seconds_in = [&start] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (;;) {
        if (Clock::now() >= next_tcp_sample) {
            tcp.sample(sockets_->snapshot());
            next_tcp_sample += TCP_SAMPLE_INTERVAL;
        }
        if (!prober && seconds_in() >= warmup && loaded_latency_.load()) {
            prober.emplace(server.address, route);
            responsiveness.emplace(probe_target(server), ssl_ctx_, route);
        }
        // The cancel flag is watched too: a cancel that landed just before this phase cleared
        // the stop signal must still end it.
        if (stop_event_.is_set() || workers.stopped() || cancelled_.load()) break;
        // The time is read right beside the count: work done between the two would let a
        // window hold more bytes than its length could carry.
        const double elapsed = seconds_in();
        const Sample& sample = sampler.add(elapsed, workers.moved());
        if (!silent) {
            const double share_done =
                std::clamp((elapsed - warmup) / std::max(0.01, seconds - warmup), 0.0, 1.0);
            const Tick tick{phase, sampler.tick_speed(), share_done, elapsed, sample.bytes};
            report([&tick](EngineObserver& observer, std::uint64_t run) {
                observer.on_tick(run, tick);
            });
        }
        if (elapsed >= seconds) break;
        stop_event_.wait_for(80ms);
    }

    const std::chrono::duration<double> cpu_spent = process_cpu_time() - cpu_at_start;
    const std::chrono::duration<double> wall = Clock::now() - start;
    PhaseOutcome outcome;
    if (prober) outcome.loaded = prober->finish();
    if (responsiveness) outcome.responsiveness = responsiveness->finish();
    outcome.tcp = tcp.figures(phase == Phase::Upload);
    workers.stop();
    stop_event_.set();
    close_all_sockets();
    retire_workers(workers.finish(1s));
    stop_event_.clear();
    // A short pause before the next phase lets the server finish with these connections; a cancel
    // cuts it short.
    if (!cancelled_.load()) stop_event_.wait_for(50ms);

    outcome.bytes = std::max(sampler.bytes(), workers.moved());
    outcome.speed = phase_speed(sampler.samples(), sampler.warmup_mark(), seconds,
                                path_round_trip(outcome.tcp, workers).count());
    outcome.responses = workers.responses();
    outcome.last_error = workers.last_error();
    outcome.refused_status = workers.refused_status();
    outcome.family = workers.family_used();
    outcome.local_address = workers.local_address();
    outcome.load.mbps = outcome.speed;
    if (cpu_spent.count() > 0 && wall.count() > 0)
        outcome.load.cpu_percent = 100.0 * cpu_spent / (wall * usable_cores());
    if (cpu_spent.count() > 0 && outcome.bytes > 0)
        outcome.cpu_seconds_per_gb = round_half_even(
            cpu_spent.count() * BYTES_PER_GB / static_cast<double>(outcome.bytes), 3);
    if (const auto& mark = sampler.warmup_mark())
        outcome.load.still_rising = still_rising(sampler.samples(), mark->elapsed);
    if (!silent) {
        report([&](EngineObserver& observer, std::uint64_t run) {
            observer.on_phase_done(
                run, {phase, outcome.speed, outcome.loaded, outcome.responsiveness, outcome.tcp});
        });
    }
    return outcome;
}

}  // namespace mrv
