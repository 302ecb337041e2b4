// mrv_soak_bench: many short tests back to back in one process — the engine against a test server
// and the site client against the site — cancelling every third one at a random moment, and the
// process's descriptors, threads and resident memory at the start, the middle and the end. What a
// long-running process leaks shows here as growth.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "engine/speed_test_engine.h"
#include "process_figures.h"
#include "settings/config.h"
#include "site/api_client.h"

int main(int argc, char** argv) {
    CLI::App app{"Short tests back to back; descriptors, threads and memory along the way."};
    std::string server, site;
    int runs = 200;
    int threads = 96;
    double seconds = 4.0;
    app.add_option("--server", server, "test server base address")->required();
    app.add_option("--site", site, "site address for the site client's calls (none: skipped)");
    app.add_option("--runs", runs, "tests to run");
    app.add_option("--threads", threads, "connections of each phase");
    app.add_option("--seconds", seconds, "length of each phase (4 to 30)");
    CLI11_PARSE(app, argc, argv);

    auto config = std::make_shared<mrv::Config>("MiravelSoak");
    // Silent runs: the engine reports only failures, and nothing here needs them.
    mrv::SpeedTestEngine engine(config);
    engine.set_connections(threads);
    std::unique_ptr<mrv::ApiClient> client;
    if (!site.empty()) client = std::make_unique<mrv::ApiClient>(config, nullptr, site);
    const mrv::Server record{.id = mrv::ServerId{R"("soak")"}, .name = "soak", .address = server};
    std::mt19937 random(2026);
    // Anywhere from the latency probes to the end of the upload.
    std::uniform_int_distribution<int> cancel_after_ms(10, static_cast<int>(seconds * 2000));

    mrv::bench::report_process("start", 0);
    for (int run = 1; run <= runs; ++run) {
        std::thread canceller;
        if (run % 3 == 0)
            canceller = std::thread([&engine, run, delay = cancel_after_ms(random)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                engine.cancel(static_cast<std::uint64_t>(run));
            });
        engine.run_test(record, seconds, true, static_cast<std::uint64_t>(run));
        if (canceller.joinable()) canceller.join();
        if (client) {
            client->geo_city();
            client->fetch_servers();
        }
        if (run == runs / 2) mrv::bench::report_process("middle", run);
    }
    mrv::bench::report_process("end", runs);
}
