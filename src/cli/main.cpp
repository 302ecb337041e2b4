// miravel-cli: a headless speed test on the same engine and settings as the window.

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/agent_log.h"
#include "cli/agent_loop.h"
#include "cli/agent_store.h"
#include "cli/history_command.h"
#include "cli/listen_address.h"
#include "cli/measure_command.h"
#include "cli/number_args.h"
#include "cli/output_format.h"
#include "cli/report.h"
#include "cli/run_error.h"
#include "cli/site_commands.h"
#include "platform/interface_counters.h"
#include "settings/config.h"
#include "settings/run_limits.h"
#include "site/site_url.h"
#include "util/log.h"
#include "util/notices.h"
#include "util/paths.h"
#include "util/utf8.h"
#include "util/version.h"

namespace {

// A bad argument in one line; unknown arguments are named in Russian like every other reason.
std::string argument_error(const CLI::ParseError& error) {
    std::string text = error.what();
    // CLI11 names the unknown arguments after the first ": "; only that list is kept, or the whole
    // text when there is no colon.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const auto colon = text.find(": ");
        text = "неизвестные аргументы: " +
               (colon == std::string::npos ? text : text.substr(colon + 2));
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        // The separator is ten characters long, hence the +10 below: "--json excludes --format"
        // becomes a sentence naming --json and --format. Text of another shape is left as it is.
        const auto word = text.find(" excludes ");
        if (word != std::string::npos)
            text =
                "нельзя указывать вместе: " + text.substr(0, word) + " и " + text.substr(word + 10);
    }
    // The reason is promised as one line, so line breaks inside the library's text or the user's
    // argument become spaces.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// Like the validators below, this relies on CLI11's rule that an empty result accepts the value
// and other text is the reason for refusing it. The bounds are captured by copy, because the check
// runs during parsing, long after this function has returned.
CLI::Validator number_between(double low, double high, bool whole) {
    return CLI::Validator(
        [=](std::string& text) { return mrv::cli::check_number(text, low, high, whole); }, "", "");
}

CLI::Validator schedule_interval() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const auto every = mrv::cli::parse_duration(text);
            // Must come first: the comparisons below dereference the parsed duration. Both bounds
            // are inclusive, so 5m passes and 4m is refused.
            if (!every) return "«" + text + "» — не длительность; нужно, например, 30m или 6h";
            if (*every < mrv::cli::SHORTEST_SCHEDULE) return text + " — чаще, чем раз в 5 минут";
            if (*every > mrv::cli::LONGEST_SCHEDULE) return text + " — реже, чем раз в 365 дней";
            return {};
        },
        "", "");
}

// The key goes into a request header and the store: a line break would start another header,
// and the store keeps text only. The key is a secret, so the reason does not repeat it.
CLI::Validator plain_key() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return mrv::is_plain_text(text)
                       ? std::string()
                       : "недопустимые символы (управляющие или не в кодировке UTF-8)";
        },
        "", "");
}

CLI::Validator data_size() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Only tests the text; main() parses it again to get the number of bytes, so both
            // places must keep using the same parser.
            if (mrv::cli::parse_size(text)) return {};
            return "«" + text + "» — не объём; нужно, например, 20GB или 500MB";
        },
        "", "");
}

CLI::Validator listen_address() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (mrv::cli::parse_listen_address(text)) return {};
            return "«" + text + "» — не адрес; нужно АДРЕС:ПОРТ, например 127.0.0.1:9105 или :9105";
        },
        "", "");
}

// Named by the user; one that is not there now would never be watched.
CLI::Validator network_interface() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Reading the counters doubles as the test that the interface exists, and it is the
            // same reading BusyCheck makes later. Text that is not plain never gets as far as that
            // call.
            if (mrv::is_plain_text(text) && mrv::read_interface_counters(text)) return {};
            return "сетевого интерфейса «" + text + "» нет или его счётчики трафика не читаются";
        },
        "", "");
}

// A value that must be one of a few names, `parse` telling which; `expected` says them.
template <typename Parse>
CLI::Validator one_of(Parse parse, std::string expected) {
    // Copies parse and expected into the check, since it outlives this call. parse may return any
    // type that tests as true when the name is known, such as an optional.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            if (parse(text)) return {};
            return "«" + text + "» — " + expected;
        },
        "", "");
}

// The output format the command line asked for, as far as it was read: a bad argument is said
// in that format too.
mrv::cli::OutputFormat requested_format(const CLI::Option& format, const CLI::Option& json) {
    // Looks at what the parser collected rather than at main()'s variables, which may not be
    // filled in yet when parsing fails. --json wins, then the last --format; an unknown name such
    // as xml falls back to the human form, so its own error can still be printed.
    if (json.count() > 0) return mrv::cli::OutputFormat::Json;
    if (format.results().empty()) return mrv::cli::OutputFormat::Human;
    return mrv::cli::output_format_named(format.results().back())
        .value_or(mrv::cli::OutputFormat::Human);
}

// Set by the signal handler and watched by the agent's run. An atomic cannot be copied, so
// agent_run() works with this very object.
std::atomic<bool> stop_requested{false};

// An option's text, when it was given one.
std::optional<std::string> given(const std::string& option) {
    // An option given with empty text counts as not given.
    return option.empty() ? std::nullopt : std::optional<std::string>(option);
}

// Does nothing but set the flag: a signal can interrupt the program at any point, even inside an
// allocation or a locked section, so output and cleanup have to happen elsewhere.
void on_stop_signal(int) {
    stop_requested.store(true);
}

}  // namespace

// Declares the whole command line, parses it and then runs one command. The order after parsing
// matters: the data folder is checked before the log opens in it, history returns before the site
// address is needed, and the agent's notices are redirected before its store is opened. What is
// left without a subcommand or --list is an ordinary measurement.
int main(int argc, char** argv) {
    using namespace mrv;
    CLI::App app{"Измеряет скорость соединения: скачивание, отдачу, пинг и джиттер.",
                 "miravel-cli"};
    // CLI11 keeps references to these variables and writes to them inside app.parse(), so they
    // have to be declared before their options and stay alive until then. The optional ones let
    // measure() tell an option left out from a number given.
    std::vector<std::string> addresses;
    std::optional<double> seconds;
    std::optional<int> threads;
    bool json = false;
    app.add_option("--server", addresses,
                   "Адрес тестового сервера (https://host:port); можно несколько — выбирается "
                   "самый быстрый");
    using namespace run_limits;
    // The help text and the check take their bounds from the same constants and so cannot drift
    // apart. The last argument of number_between() lets a phase have a fractional length, while
    // --threads below must be whole.
    app.add_option("--seconds", seconds,
                   "Длительность каждой фазы, с (" + std::to_string(SHORTEST_PHASE.count()) + "–" +
                       std::to_string(LONGEST_PHASE.count()) + ")")
        ->check(number_between(static_cast<double>(SHORTEST_PHASE.count()),
                               static_cast<double>(LONGEST_PHASE.count()), false));
    app.add_option("--threads", threads,
                   "Число соединений скачивания (" + std::to_string(FEWEST_CONNECTIONS) + "–" +
                       std::to_string(MOST_CONNECTIONS) + ")")
        ->check(number_between(FEWEST_CONNECTIONS, MOST_CONNECTIONS, true));
    // The default has to be a name output_format_named() knows: it never passes the check, which
    // sees only given values, yet is dereferenced after parsing.
    std::string format_name = "human";
    auto* format_option =
        app.add_option("--format", format_name,
                       "Вид результата: human — для людей, json, jsonl — объект JSON в строке, "
                       "csv, tsv — строка заголовков и строка замера")
            ->check(one_of(cli::output_format_named,
                           "нет такого вида; нужно human, json, jsonl, csv или tsv"));
    // Refused together with --format even when both ask for JSON.
    auto* json_option = app.add_flag("--json", json, "Вывести результат как JSON (--format json)")
                            ->excludes(format_option);
    std::string progress_name = "human";
    app.add_option("--progress", progress_name,
                   "Ход замера: human — строка на терминале, jsonl — ещё и события JSON в stderr")
        ->check(one_of(cli::progress_format_named, "нет такого вида; нужно human или jsonl"));
    std::string unit_name = "mbit";
    app.add_option("--unit", unit_name,
                   "Единица скорости для людей: mbit — Мбит/с, mbyte — МБ/с (json, csv — всегда "
                   "Мбит/с)")
        ->check(one_of(cli::speed_unit_named, "нет такой единицы; нужно mbit или mbyte"));
    bool ipv4 = false;
    bool ipv6 = false;
    auto* ipv4_flag = app.add_flag("--ipv4", ipv4, "Соединяться только по IPv4");
    // In CLI11 an exclusion works in both directions, so declaring it on one of the two flags is
    // enough.
    app.add_flag("--ipv6", ipv6, "Соединяться только по IPv6")->excludes(ipv4_flag);
    std::string net_interface;
    std::string source;
    app.add_option("--interface", net_interface,
                   "Сетевой интерфейс всех соединений замера (auto — по маршрутам системы)");
    app.add_option("--source", source,
                   "Адрес этого компьютера, с которого соединяться (и его интерфейс)");
    bool list = false;
    app.add_flag("--list", list, "Показать каталог серверов сайта и выйти");
    app.set_version_flag("--version", std::string(APP_VERSION));

    auto* agent = app.add_subcommand("agent", "Команды агента мониторинга");
    // Exactly one agent command must follow, so a bare "agent" is an argument error. The program
    // itself has no such rule, because no subcommand means a measurement.
    agent->require_subcommand(1);
    // Shared by register and run, of which one command line can choose only one. Neither option is
    // marked as required, so the key may still be empty when the command gets it.
    std::string api_key;
    auto* agent_register = agent->add_subcommand("register", "Привязать компьютер по ключу API");
    // Given through the environment, the key stays out of the command line, which process listings
    // show.
    agent_register->add_option("--api-key", api_key, "Ключ API с сайта")
        ->envname("MIRAVEL_API_KEY")
        ->check(plain_key());
    auto* agent_heartbeat = agent->add_subcommand("heartbeat", "Сообщить сайту, что агент жив");
    auto* agent_poll = agent->add_subcommand("poll", "Получить команды для агента");
    auto* agent_run = agent->add_subcommand(
        "run", "Работать агентом мониторинга: выполнять команды сайта и замеры по расписанию");
    agent_run->add_option("--api-key", api_key, "Ключ API с сайта (для первой регистрации)")
        ->envname("MIRAVEL_API_KEY")
        ->check(plain_key());
    // Stays text until parsing is over; empty means that the agent has no schedule of its own.
    std::string every;
    agent_run
        ->add_option("--every", every,
                     "Свой замер скорости с этим промежутком (например, 30m, 6h; не чаще 5m)")
        ->check(schedule_interval());
    bool spread = false;
    agent_run->add_flag(
        "--spread", spread,
        "Промежутки между своими замерами — случайные, в среднем --every (от 0,1 до "
        "2,5 его), первый замер — в пределах одного промежутка");
    std::string data_budget;
    agent_run
        ->add_option("--data-budget", data_budget,
                     "Сколько трафика замеры могут израсходовать за календарный месяц (например, "
                     "20GB, 500MB); пинг не ограничивается")
        ->check(data_size());
    std::string metrics;
    agent_run
        ->add_option("--metrics", metrics,
                     "Отдавать метрики Prometheus (GET /metrics) на АДРЕС:ПОРТ; без адреса — "
                     "только на этом компьютере (127.0.0.1)")
        ->check(listen_address());
    std::string metrics_file;
    agent_run->add_option("--metrics-file", metrics_file,
                          "Записывать те же метрики в файл (для textfile collector)");
    // Optional, so that leaving the option out turns the check off without reserving a percentage
    // for it.
    std::optional<int> skip_when_busy;
    agent_run
        ->add_option("--skip-when-busy", skip_when_busy,
                     "Откладывать свой замер (до 3 раз на 5 минут), пока трафик на линии в любую "
                     "сторону выше этого процента (1–100) скорости последнего замера")
        ->check(number_between(1, 100, true));
    std::string busy_interface;
    // Checked when the command line is parsed, so the interface has to exist at the moment the
    // agent starts.
    agent_run
        ->add_option("--busy-interface", busy_interface,
                     "Для --skip-when-busy считать трафик только этого сетевого интерфейса (по "
                     "умолчанию — всех включённых, кроме loopback)")
        ->check(network_interface());
    std::string log_format = "human";
    agent_run
        ->add_option("--log-format", log_format,
                     "Вид журнала: human — строки для людей, json — объект JSON на строку")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Since nothing else gets through, the later test for "json" can treat any other
                // value as human.
                if (text == "human" || text == "json") return {};
                return "«" + text + "» — нет такого вида; нужно human или json";
            },
            "", ""));

    auto* history =
        app.add_subcommand("history", "Показать результаты, сохранённые на этом компьютере");
    // --limit writes straight into this structure, so its default of 50 holds when the option is
    // absent. The format is filled in after parsing from the two flags.
    cli::HistoryOptions shown;
    bool history_json = false;
    bool history_csv = false;
    auto* json_flag = history->add_flag("--json", history_json, "Вывести как JSON");
    // The exclusion means that at most one of the two assignments to shown.format below takes
    // place.
    history->add_flag("--csv", history_csv, "Вывести как CSV")->excludes(json_flag);
    history->add_option("--limit", shown.limit, "Сколько последних результатов показать (1–100000)")
        ->check(number_between(1, 100000, true));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {  // --help, --version
        // Success derives from ParseError in CLI11, so it has to be caught first; otherwise a
        // request for help or the version would be reported as a bad argument.
        return app.exit(done);
    } catch (const CLI::ParseError& bad) {
        // The output format is not settled yet here, so it is worked out from whatever was read
        // before the error.
        return cli::fail_run(requested_format(*format_option, *json_option),
                             cli::ErrorCode::BadArgument, argument_error(bad), 2);
    }
    // The dereference holds because the option's check has let through only names that
    // output_format_named() knows.
    const cli::OutputFormat output =
        json ? cli::OutputFormat::Json : *cli::output_format_named(format_name);
    // Every command reads or keeps the settings and results in the data folder.
    if (const std::string problem = app_data_problem(); !problem.empty())
        return cli::fail_run(output, cli::ErrorCode::BadEnvironment, problem, 2);
    // The log file sits beside the store the command works with. Its entries stay off the
    // terminal, which belongs to the command's own output; the agent's lines go to both.
    start_log({.file = app_data_base() / (*agent ? cli::AGENT_FOLDER : cli::DESKTOP_FOLDER) /
                       LOG_FILE_NAME,
               .entries_on_stderr = false});
    // Done before any command runs, so that the key is already known to the log when the commands
    // begin to use it.
    mask_in_log(api_key);

    if (*history) {
        // With neither flag the format stays Text.
        if (history_json) shown.format = cli::HistoryFormat::Json;
        if (history_csv) shown.format = cli::HistoryFormat::Csv;
        return cli::history(app_data_base() / "MiravelPC", shown);
    }

    // Only the catalogue, the agent and runs without --server talk to the site.
    const SiteUrl site = site_url();
    // The error is ignored only for a plain measurement with --server; --list together with
    // --server still needs the site.
    if (!site.error.empty() && (*agent || list || addresses.empty()))
        return cli::fail_run(output, cli::ErrorCode::BadEnvironment, site.error, 2);
    if (*agent) {
        // What the settings store has to say is an entry of the agent's log like any other: in
        // its form, and never written into the middle of another entry.
        const cli::LogFormat format =
            log_format == "json" ? cli::LogFormat::Json : cli::LogFormat::Human;
        // Has to precede open_agent_store(), or what the store reports while opening would miss
        // the log's format. The other agent commands are short and keep the usual way of showing
        // notices. The lambda copies the format, as it stays installed after this statement.
        if (agent_run->parsed())
            set_notice_sink([format](const std::string& text) {
                cli::AgentLog({}, format).event(text, LogLevel::Warning);
            });
        bool moved = false;
        auto config = cli::open_agent_store(moved);
        // For the run command this notice already passes through the sink set above and becomes a
        // log entry.
        if (moved)
            notice("miravel-cli: регистрация агента перенесена из настроек программы в " +
                   path_utf8(config->dir()));
        // These three do their work once and return, so the pace and the checks on option
        // combinations below concern only run, the one agent command left.
        if (agent_register->parsed()) return cli::agent_register(config, site.base, api_key);
        if (agent_heartbeat->parsed()) return cli::agent_heartbeat(config, site.base);
        if (agent_poll->parsed()) return cli::agent_poll(config, site.base);
        const auto pace = cli::pace_from_environment();
        if (!pace) return cli::fail("MIRAVEL_AGENT_PACE: нужно число от 1 до 100000", 2);
        // The dependencies form a chain: --busy-interface needs --skip-when-busy, which needs
        // --every, as does --spread. Each is refused with status 2 rather than silently having no
        // effect.
        if (spread && every.empty())
            return cli::fail("--spread действует только вместе с --every", 2);
        if (skip_when_busy && every.empty())
            return cli::fail("--skip-when-busy действует только вместе с --every", 2);
        if (!busy_interface.empty() && !skip_when_busy)
            return cli::fail("--busy-interface действует только вместе с --skip-when-busy", 2);
        std::optional<std::chrono::milliseconds> interval;
        // Dereferenced without a test because schedule_interval() has already parsed the same text
        // and found it within bounds.
        if (!every.empty()) interval = *cli::parse_duration(every);
        // Installed only for the long-running agent; elsewhere an interrupt keeps its default
        // effect and ends the process at once. From here on a signal merely sets stop_requested,
        // so the run ends when the agent notices the flag.
        std::signal(SIGINT, on_stop_signal);
        std::signal(SIGTERM, on_stop_signal);
        std::optional<cli::ListenAddress> metrics_address;
        // Stays empty when --metrics was not given; a given address has already passed this same
        // parser in the option's check.
        if (!metrics.empty()) metrics_address = cli::parse_listen_address(metrics);
        // Designated initializers must follow the order in which the options' fields are declared,
        // so a new field goes at its matching place here.
        return cli::agent_run(
            config,
            {.site = site.base,
             .api_key = api_key,
             .every = interval,
             .spread = spread,
             .pace = *pace,
             .metrics = metrics_address,
             .metrics_file =
                 metrics_file.empty() ? std::filesystem::path() : utf8_path(metrics_file),
             .data_budget = data_budget.empty() ? std::nullopt : cli::parse_size(data_budget),
             .log_format = format,
             .skip_when_busy = skip_when_busy,
             .busy_interface = busy_interface},
            stop_requested);
    }
    if (list) {
        auto config = std::make_shared<Config>("MiravelPC");
        // The listing is told only whether to print JSON, so jsonl, csv and tsv go the same way as
        // human.
        return cli::list_servers(config, site.base, output == cli::OutputFormat::Json);
    }

    // Left empty when neither flag is given, which restricts the run to no family; the exclusion
    // above keeps both from being set.
    std::optional<IpFamily> family;
    if (ipv4) family = IpFamily::V4;
    if (ipv6) family = IpFamily::V6;
    // The unit and progress names are dereferenced on the same ground as the format: their checks
    // accept only names these functions know. Empty interface and source texts become absent
    // values through given().
    return cli::measure({.addresses = addresses,
                         .seconds = seconds,
                         .threads = threads,
                         .family = family,
                         .net_interface = given(net_interface),
                         .source = given(source),
                         .format = output,
                         .unit = *cli::speed_unit_named(unit_name),
                         .progress = *cli::progress_format_named(progress_name)},
                        site.base);
}
