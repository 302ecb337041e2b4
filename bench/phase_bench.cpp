// mrv_phase_bench: runs one throughput phase of the engine against one server and prints, as one
// JSON line, what it moved and what that cost in CPU, so that the scripts beside it can put the
// engine next to other clients on the same server.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <CLI/CLI.hpp>

#include "engine/event_queue.h"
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

// The last tick comes when the phase's time is up, just before its sockets are shut down, so its
// total is the phase's byte count to within what was in flight at that moment.
PhaseReport drain(mrv::EventQueue& events, double warmup) {
    PhaseReport report;
    std::optional<std::pair<double, std::uint64_t>> mark;
    while (auto event = events.try_pop()) {
        if (event->kind == "tick") {
            report.elapsed = event->args.at(3).get<double>();
            report.bytes = event->args.at(4).get<std::uint64_t>();
            if (!mark && report.elapsed >= warmup) mark.emplace(report.elapsed, report.bytes);
        } else if (event->kind == "phase_done") {
            report.mbps = event->args.at(1).get<double>();
        }
    }
    if (mark && report.elapsed > mark->first)
        report.steady_mbps = static_cast<double>(report.bytes - mark->second) * 8.0 /
                             (report.elapsed - mark->first) / 1e6;
    return report;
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
    CLI11_PARSE(app, argc, argv);

    // Events are left to pile up during the phase and read afterwards: a phase makes about a
    // dozen a second, and a reader thread would only add its own wake-ups to the CPU count.
    auto events = std::make_shared<mrv::EventQueue>();
    mrv::SpeedTestEngine engine(nullptr, events);
    const mrv::Json record{{"id", 0}, {"name", "bench"}, {"server", server}};

    const CpuTimes before = process_cpu();
    const auto started = std::chrono::steady_clock::now();
    engine.run_phase(phase, record, seconds, threads, false);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const CpuTimes after = process_cpu();
    const PhaseReport report = drain(*events, mrv::SpeedTestEngine::warmup_seconds(seconds));

    const mrv::Json line{{"phase", phase},
                         {"threads", threads},
                         {"seconds", report.elapsed},
                         {"mbps", report.mbps},
                         {"steady_mbps", report.steady_mbps},
                         {"bytes", report.bytes},
                         {"cpu_user", after.user - before.user},
                         {"cpu_sys", after.sys - before.sys},
                         {"wall", wall}};
    std::cout << line.dump() << std::endl;
    return report.bytes > 0 ? 0 : 1;
}
