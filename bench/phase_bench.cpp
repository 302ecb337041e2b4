// mrv_phase_bench: runs one throughput phase of the engine against one server and prints, as one
// JSON line, what it moved, what that cost in CPU and the latency under load it measured, so that
// the scripts beside it can put the engine next to other clients and tools on the same link.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/speed_test_engine.h"
#include "settings/config.h"

namespace {

struct CpuTimes {
    double user = 0.0;
    double sys = 0.0;
};

double seconds_of(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Every thread of the process, the ones that have ended included.
CpuTimes process_cpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {seconds_of(usage.ru_utime), seconds_of(usage.ru_stime)};
}

// What the phase reported: the byte total and time of its last tick, its final speed, and the
// plain average from the end of the warm-up to the last tick, which shows how far the engine's
// own estimate strays from what its counters saw.
struct PhaseReport {
    std::uint64_t bytes = 0;
    double elapsed = 0.0;
    double mbps = 0.0;
    double steady_mbps = 0.0;
};

// Keeps the phase's ticks and its final speed. Reports are only stored during the phase and read
// afterwards: a phase makes about a dozen a second, and a reader thread would only add its own
// wake-ups to the CPU count.
class PhaseRecorder : public mrv::EngineObserver {
public:
    void on_tick(std::uint64_t, const mrv::Tick& tick) override {
        std::lock_guard lock(mutex_);
        ticks_.push_back(tick);
    }
    void on_phase_done(std::uint64_t, const mrv::PhaseEnd& end) override {
        std::lock_guard lock(mutex_);
        mbps_ = end.mbps;
        loaded_ = end.loaded;
        responsiveness_ = end.responsiveness;
        tcp_ = end.tcp;
    }
    mrv::LoadedLatency loaded() const {
        std::lock_guard lock(mutex_);
        return loaded_;
    }
    mrv::Responsiveness responsiveness() const {
        std::lock_guard lock(mutex_);
        return responsiveness_;
    }
    mrv::TcpFigures tcp() const {
        std::lock_guard lock(mutex_);
        return tcp_;
    }

    // The last tick comes when the phase's time is up, just before its sockets are shut down, so
    // its total is the phase's byte count to within what was in flight at that moment.
    PhaseReport report(double warmup) const {
        std::lock_guard lock(mutex_);
        PhaseReport result;
        result.mbps = mbps_;
        std::optional<std::pair<double, std::uint64_t>> mark;
        for (const mrv::Tick& tick : ticks_) {
            result.elapsed = tick.elapsed;
            result.bytes = tick.bytes;
            if (!mark && result.elapsed >= warmup) mark.emplace(result.elapsed, result.bytes);
        }
        if (mark && result.elapsed > mark->first)
            result.steady_mbps = static_cast<double>(result.bytes - mark->second) * 8.0 /
                                 (result.elapsed - mark->first) / 1e6;
        return result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<mrv::Tick> ticks_;
    double mbps_ = 0.0;
    mrv::LoadedLatency loaded_;
    mrv::Responsiveness responsiveness_;
    mrv::TcpFigures tcp_;
};

mrv::Json figure(const std::optional<double>& ms) {
    return ms ? mrv::Json(*ms) : mrv::Json();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs one download or upload phase of the engine and prints its cost as JSON."};
    std::string phase = "download";
    std::string server;
    int threads = 8;
    double seconds = 8.0;
    app.add_option("--phase", phase, "download or upload")
        ->check(CLI::IsMember({"download", "upload"}));
    app.add_option("--server", server, "https://host:port of the test server")->required();
    app.add_option("--threads", threads, "parallel connections")->check(CLI::Range(2, 96));
    app.add_option("--seconds", seconds, "phase length")->check(CLI::Range(1.0, 120.0));
    bool no_probe = false;
    app.add_flag("--no-loaded-probe", no_probe,
                 "leave out the latency-under-load and responsiveness probes");
    CLI11_PARSE(app, argc, argv);

    auto recorder = std::make_shared<PhaseRecorder>();
    mrv::SpeedTestEngine engine(nullptr, recorder);
    engine.set_loaded_latency(!no_probe);
    const mrv::Server record{.id = mrv::ServerId{"0"}, .name = "bench", .address = server};

    const CpuTimes before = process_cpu();
    const auto started = std::chrono::steady_clock::now();
    engine.run_phase(phase == "download" ? mrv::Phase::Download : mrv::Phase::Upload, record,
                     std::chrono::duration<double>(seconds), threads, false);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const CpuTimes after = process_cpu();
    const PhaseReport report = recorder->report(
        mrv::SpeedTestEngine::warmup(std::chrono::duration<double>(seconds)).count());

    const mrv::Json line{
        {"phase", phase},
        {"threads", threads},
        {"seconds", report.elapsed},
        {"mbps", report.mbps},
        {"steady_mbps", report.steady_mbps},
        {"bytes", report.bytes},
        {"cpu_user", after.user - before.user},
        {"cpu_sys", after.sys - before.sys},
        {"wall", wall},
        {"loaded_median", figure(recorder->loaded().median)},
        {"loaded_p90", figure(recorder->loaded().p90)},
        {"loaded_probes", recorder->loaded().probes},
        {"rpm", figure(recorder->responsiveness().rpm)},
        {"rpm_probes", recorder->responsiveness().probes},
        {"tcp_srtt_ms", figure(recorder->tcp().srtt_median_ms)},
        {"tcp_retransmitted_percent", figure(recorder->tcp().retransmitted_percent)}};
    std::cout << line.dump() << std::endl;
    return report.bytes > 0 ? 0 : 1;
}
