// mrv_soak_bench: many short tests back to back in one process — the engine against a test server
// and the site client against the site — cancelling every third one (or every Nth) at a random
// moment, and the process's descriptors, threads and resident memory at the start, the middle and
// the end. What a long-running process leaks shows here as growth. For the cancelled tests it also
// times the way out: from `cancel()` to `run_test` returning, and to the descriptors being back
// where they were before the test.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/speed_test_engine.h"
#include "process_figures.h"
#include "settings/config.h"
#include "site/api_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Median, 99th percentile (nearest rank) and maximum, as one JSON line.
void report_cancel_times(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const auto rank = [&](double q) {
        const auto r = static_cast<std::size_t>(std::ceil(q * static_cast<double>(ms.size())));
        return ms[std::max<std::size_t>(r, 1) - 1];
    };
    std::cout << "{\"cancel\":\"" << what << "\",\"count\":" << ms.size()
              << ",\"median_ms\":" << rank(0.5) << ",\"p99_ms\":" << rank(0.99)
              << ",\"max_ms\":" << ms.back() << "}" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Short tests back to back; descriptors, threads and memory along the way."};
    std::string server, site;
    int runs = 200;
    int threads = 96;
    double seconds = 4.0;
    int cancel_every = 3;
    app.add_option("--server", server, "test server base address")->required();
    app.add_option("--site", site, "site address for the site client's calls (none: skipped)");
    app.add_option("--runs", runs, "tests to run");
    app.add_option("--threads", threads, "connections of each phase");
    app.add_option("--seconds", seconds, "length of each phase (4 to 30)");
    app.add_option("--cancel-every", cancel_every, "cancel every Nth test (1: all of them)")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    auto config = std::make_shared<mrv::Config>("MiravelSoak");
    // Silent runs: the engine reports only failures, and nothing here needs them.
    mrv::SpeedTestEngine engine(config);
    std::unique_ptr<mrv::ApiClient> client;
    if (!site.empty()) client = std::make_unique<mrv::ApiClient>(config, nullptr, site);
    const mrv::Server record{.id = mrv::ServerId{R"("soak")"}, .name = "soak", .address = server};
    std::mt19937 random(2026);
    // Anywhere from the latency probes to the end of the upload.
    std::uniform_int_distribution<int> cancel_after_ms(10, static_cast<int>(seconds * 2000));

    mrv::bench::report_process("start", 0);
    std::vector<double> to_return, to_closed;
    for (int run = 1; run <= runs; ++run) {
        const long descriptors_before = mrv::bench::count_entries("/proc/self/fd");
        std::atomic<Clock::time_point> cancelled_at{Clock::time_point{}};
        std::thread canceller;
        if (run % cancel_every == 0)
            canceller = std::thread([&engine, &cancelled_at, run, delay = cancel_after_ms(random)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                cancelled_at.store(Clock::now());
                engine.cancel(static_cast<std::uint64_t>(run));
            });
        engine.run_test(mrv::plan_run(mrv::Settings(config),
                                      {.server = record,
                                       .phase_length = std::chrono::duration<double>(seconds),
                                       .connections = threads}),
                        true, static_cast<std::uint64_t>(run));
        const auto returned = Clock::now();
        if (canceller.joinable()) canceller.join();
        if (const auto at = cancelled_at.load(); at != Clock::time_point{} && at < returned) {
            // Cancels that came after the test had ended on its own time are not counted.
            to_return.push_back(ms_between(at, returned));
            const auto give_up = returned + std::chrono::seconds(5);
            while (mrv::bench::count_entries("/proc/self/fd") > descriptors_before &&
                   Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            to_closed.push_back(ms_between(at, Clock::now()));
        }
        if (client) {
            client->geo_city();
            client->fetch_servers();
        }
        if (run == runs / 2) mrv::bench::report_process("middle", run);
    }
    mrv::bench::report_process("end", runs);
    report_cancel_times("to_return", to_return);
    report_cancel_times("to_descriptors_closed", to_closed);
}
