// miravel-cli: a headless speed test on the same engine and settings as the window.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "cli/number_args.h"
#include "cli/report.h"
#include "cli/server_args.h"
#include "cli/site_commands.h"
#include "engine/speed_test_engine.h"
#include "settings/config.h"
#include "site/api_client.h"
#include "site/result_record_json.h"
#include "site/site_url.h"
#include "util/version.h"

namespace {

std::atomic<bool> interrupted{false};

void on_interrupt(int) {
    interrupted.store(true);
}

int fail(const std::string& text, int status = 1) {
    std::cerr << "miravel-cli: " << text << std::endl;
    return status;
}

// A bad argument in one line; unknown arguments are named in Russian like every other reason.
std::string argument_error(const CLI::ParseError& error) {
    std::string text = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const auto colon = text.find(": ");
        text = "неизвестные аргументы: " +
               (colon == std::string::npos ? text : text.substr(colon + 2));
    }
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

CLI::Validator number_between(double low, double high, bool whole) {
    return CLI::Validator(
        [=](std::string& text) { return mrv::cli::check_number(text, low, high, whole); }, "", "");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mrv;
    CLI::App app{"Измеряет скорость соединения: скачивание, отдачу, пинг и джиттер.",
                 "miravel-cli"};
    std::vector<std::string> addresses;
    std::optional<double> seconds;
    std::optional<int> threads;
    bool json = false;
    app.add_option("--server", addresses,
                   "Адрес тестового сервера (https://host:port); можно несколько — выбирается "
                   "самый быстрый");
    app.add_option("--seconds", seconds, "Длительность каждой фазы, с (4–30)")
        ->check(number_between(4, 30, false));
    app.add_option("--threads", threads, "Число соединений скачивания (2–96)")
        ->check(number_between(2, 96, true));
    app.add_flag("--json", json, "Вывести результат как JSON");
    bool list = false;
    app.add_flag("--list", list, "Показать каталог серверов сайта и выйти");
    app.set_version_flag("--version", std::string(APP_VERSION));

    auto* agent = app.add_subcommand("agent", "Команды агента мониторинга");
    agent->require_subcommand(1);
    std::string api_key;
    auto* agent_register = agent->add_subcommand("register", "Привязать компьютер по ключу API");
    agent_register->add_option("--api-key", api_key, "Ключ API с сайта")
        ->envname("MIRAVEL_API_KEY");
    auto* agent_heartbeat = agent->add_subcommand("heartbeat", "Сообщить сайту, что агент жив");
    auto* agent_poll = agent->add_subcommand("poll", "Получить команды для агента");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {  // --help, --version
        return app.exit(done);
    } catch (const CLI::ParseError& bad) {
        return fail(argument_error(bad), 2);
    }

    // Only the catalogue, the agent and runs without --server talk to the site.
    const SiteUrl site = site_url();
    if (!site.error.empty() && (*agent || list || addresses.empty())) return fail(site.error, 2);
    if (*agent || list) {
        auto config = std::make_shared<Config>("MiravelPC");
        if (agent_register->parsed()) return cli::agent_register(config, site.base, api_key);
        if (agent_heartbeat->parsed()) return cli::agent_heartbeat(config, site.base);
        if (agent_poll->parsed()) return cli::agent_poll(config, site.base);
        return cli::list_servers(config, site.base, json);
    }

    Json servers = Json::array();
    try {
        for (const auto& address : addresses) servers.push_back(cli::server_from_address(address));
    } catch (const std::invalid_argument& bad) {
        return fail(bad.what(), 2);
    }

    auto config = std::make_shared<Config>("MiravelPC");
    const bool live = isatty(STDOUT_FILENO) == 1;
    auto progress = std::make_shared<cli::ProgressLine>(std::cout, live);
    auto engine = std::make_shared<SpeedTestEngine>(config, progress);
    engine->set_connections(threads);
    // With no --server the run measures against the best server of the site's catalogue.
    if (addresses.empty()) engine->set_server_loader(catalogue_loader(config, site.base));
    std::optional<Json> server;
    if (servers.size() == 1) server = servers[0];
    engine->set_servers(servers);

    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::atomic<bool> finished{false};
    std::optional<ResultRecord> record;
    // A number for the run, so that an interrupt before the worker starts it still cancels it.
    constexpr std::uint64_t RUN = 1;
    std::thread worker([&] {
        record = engine->run_test(server, seconds, false, RUN);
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
        std::cerr << "miravel-cli: замер прерван" << std::endl;
        return 130;
    }
    worker.join();
    progress->clear();
    if (!record) {
        const std::string error = progress->failure();
        return fail(error.empty() ? "замер не удался" : error);
    }
    if (json)
        std::cout << to_json(*record).dump() << std::endl;
    else
        std::cout << cli::summary(*record);
    return 0;
}
