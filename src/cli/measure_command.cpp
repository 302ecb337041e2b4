#include "cli/measure_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "cli/observer_list.h"
#include "cli/progress_events.h"
#include "cli/report.h"
#include "cli/run_error.h"
#include "cli/run_output.h"
#include "cli/server_args.h"
#include "engine/speed_test_engine.h"
#include "results/result_store.h"
#include "settings/config.h"
#include "site/api_client.h"
#include "site/network_type.h"
#include "util/clock.h"
#include "util/paths.h"

namespace mrv::cli {
namespace {

std::atomic<bool> interrupted{false};

void on_interrupt(int) {
    interrupted.store(true);
}

// Adds the run to the results of this computer; a result that cannot be kept is said, not fatal.
void keep_locally(const Config& config, const ResultRecord& record) {
    LocalResult result{.record = record, .connection_type = detect_network_type()};
    const KeptResult kept = keep_result(result_store_path(config.dir()), result, now_ts());
    if (kept.moved_aside)
        std::cerr << "miravel-cli: база результатов была повреждена; она перенесена в "
                  << path_utf8(*kept.moved_aside) << ", начата новая" << std::endl;
    if (!kept.error.empty())
        std::cerr << "miravel-cli: результат не сохранён на этом компьютере: " << kept.error
                  << std::endl;
}

}  // namespace

int measure(const MeasureOptions& options, const std::string& site) {
    // From the start: an interrupt while the settings load still ends as "interrupted".
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::vector<Server> servers;
    try {
        for (const auto& address : options.addresses)
            servers.push_back(cli::server_from_address(address));
    } catch (const std::invalid_argument& bad) {
        return fail_run(options.format, ErrorCode::BadArgument, bad.what(), 2);
    }

    auto config = std::make_shared<Config>("MiravelPC");
    const bool live = isatty(STDOUT_FILENO) == 1;
    auto progress = std::make_shared<cli::ProgressLine>(std::cout, live, options.unit);
    std::vector<std::shared_ptr<EngineObserver>> observers{progress};
    if (options.progress == ProgressFormat::Jsonl)
        observers.push_back(std::make_shared<ProgressEvents>(std::cerr));
    auto engine =
        std::make_shared<SpeedTestEngine>(config, std::make_shared<ObserverList>(observers));
    // With no --server the run measures against the best server of the site's catalogue.
    if (options.addresses.empty()) engine->set_server_loader(catalogue_loader(config, site));
    std::optional<Server> server;
    if (servers.size() == 1) server = servers[0];
    engine->set_servers(servers);
    std::optional<std::chrono::duration<double>> length;
    if (options.seconds) length = std::chrono::duration<double>(*options.seconds);
    const RunPlan plan = plan_run(Settings(config), {.server = server,
                                                     .phase_length = length,
                                                     .connections = options.threads,
                                                     .family = options.family,
                                                     .net_interface = options.net_interface,
                                                     .source = options.source});

    std::atomic<bool> finished{false};
    std::optional<ResultRecord> record;
    // A number for the run, so that an interrupt before the worker starts it still cancels it.
    constexpr std::uint64_t RUN = 1;
    std::thread worker([&] {
        record = engine->run_test(plan, false, RUN);
        finished.store(true);
    });

    // The signal handler only sets a flag; this thread turns it into a cancel.
    while (!finished.load() && !interrupted.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (interrupted.load() && !finished.load()) {
        // The cancel closes the run's connections; the worker returns within a second or so.
        engine->cancel(RUN);
        worker.join();
        progress->clear();
        return fail_run(options.format, ErrorCode::Interrupted, "замер прерван", 130);
    }
    worker.join();
    progress->clear();
    if (!record) {
        const std::string error = progress->failure();
        const auto code = progress->failure_code();
        return fail_run(options.format, code ? error_code_of(*code) : ErrorCode::MeasurementFailed,
                        error.empty() ? "замер не удался" : error, 1);
    }
    keep_locally(*config, *record);
    std::cout << run_output(*record, options.format, options.unit) << std::flush;
    return 0;
}

}  // namespace mrv::cli
