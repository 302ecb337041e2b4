#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/agent_log.h"
#include "cli/agent_pace.h"
#include "cli/cli_run.h"
#include "cli/report.h"
#include "cli/server_args.h"
#include "results/result_store.h"
#include "support/child_process.h"
#include "support/hostile_server.h"
#include "support/test_server.h"
#include "util/utf8.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;

TEST(ServerArgs, AcceptsHttpAddressesOnly) {
    const auto record = cli::server_from_address(" http://127.0.0.1:8443/speed ");
    EXPECT_EQ(record.address, "https://127.0.0.1:8443/speed");
    EXPECT_EQ(record.name, "127.0.0.1:8443");
    EXPECT_EQ(cli::server_from_address("speed.example.net").name, "speed.example.net");
    // An '@' past the host is part of the path, not a user name.
    EXPECT_EQ(cli::server_from_address("https://h.example/at@1?x=@").name, "h.example");
    for (const char* bad : {"", "ftp://example.net", "https://", "https://host:notaport", "://x",
                            "https://u:p@h.example", "//u@h.example/speed", "u:p@h.example:8443",
                            "ftp://u:p@h.example"})
        EXPECT_THROW(cli::server_from_address(bad), std::invalid_argument) << bad;
}

// The agent's log is read on a terminal and by log collectors that split it into entries.
TEST(AgentLog, EachEntryIsOneShortPrintableLine) {
    const std::string cut = "…[обрезано]…";
    std::string cyrillic;
    for (int i = 0; i < 500; ++i) cyrillic += "ю";
    struct Case {
        std::string text;
        std::vector<std::string> secrets;
        std::string entry;
    };
    const Case cases[] = {
        {"ключ key-123 принят", {"key-123"}, "ключ *** принят"},
        {"команда 1: a\r\nb\x1b]0;x\x07"
         "c\xFF",
         {},
         "команда 1: a  b\uFFFD]0;x\uFFFDc\uFFFD"},
        {std::string(300, 'x') + std::string(100'000, 'y') + std::string(200, 'z'),
         {},
         std::string(300, 'x') + cut + std::string(200, 'z')},
        // Blanked before the cut, which would otherwise leave a part of the secret to read.
        {std::string(298, 'a') + "secret-1" + std::string(500, 'b'),
         {"secret-1"},
         std::string(298, 'a') + "**" + cut + std::string(200, 'b')},
        {cyrillic, {}, cyrillic},  // characters are counted, not bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::log_line(c.text, c.secrets), c.entry) << c.text.substr(0, 40);
}

// The journal's form of an entry: the same cleaning in the event and in every text field, the
// figures as they are.
TEST(AgentLog, AJsonEntryIsCleanedLikeALine) {
    const nlohmann::ordered_json entry = nlohmann::ordered_json::parse(
        cli::json_log_line("2026-12-19T10:00:00.000Z", LogLevel::Warning, "ключ key-1\nпринят",
                           {{"reason", "key-1 \x1b]0;x\x07"}, {"status", 503}}, {"key-1"}));
    EXPECT_EQ(entry.dump(), nlohmann::ordered_json(
                                {{"time", "2026-12-19T10:00:00.000Z"},
                                 {"level", "warning"},
                                 {"event", "ключ *** принят"},
                                 {"fields", {{"reason", "*** \uFFFD]0;x\uFFFD"}, {"status", 503}}}})
                                .dump());
}

// However fast or slow the pace, the agent's longest interval lands on its clock, not past
// the end of it.
TEST(AgentPace, EveryWaitFitsOnTheClock) {
    const auto now = std::chrono::steady_clock::now();
    for (const double speed : {1.0, 100000.0, 1e-12, 0.0}) {
        const std::chrono::milliseconds wait = cli::Pace(speed).real(cli::LONGEST_SCHEDULE);
        EXPECT_GT(wait, 0ms) << speed;
        EXPECT_GT(now + wait, now) << speed;
    }
    EXPECT_EQ(cli::Pace().real(cli::LONGEST_SCHEDULE), cli::LONGEST_SCHEDULE);
    EXPECT_EQ(cli::Pace(100).real(5min), 3s);
}

TEST(Cli, MeasuresAGivenServerAndPrintsTheRecord) {
    auto& server = test::TestServer::instance();
    // A run with --server never talks to the site, so a site address it would refuse is no
    // reason to stop.
    const Outcome run =
        run_cli({"--server", server.base(), "--seconds", "4", "--threads", "4", "--json"},
                std::nullopt, "http://not-https.example");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto record = nlohmann::ordered_json::parse(run.out);
    EXPECT_GT(record["dl"].get<double>(), 1.0);
    EXPECT_GT(record["ul"].get<double>(), 1.0);
    EXPECT_EQ(record.begin().key(), "dl");
    EXPECT_EQ(record["server_url"], server.base());
    EXPECT_GE(record["loaded_latency"]["upload"]["probes"].get<int>(), 10);
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(Cli, SummaryShowsTheLatencyUnderLoadAndItsIncrease) {
    const ResultRecord record{
        .dl = 93.44,
        .ul = 41.0,
        .ping = 12.3,
        .jitter = 1.24,
        .server = "Москва",
        .server_url = "https://msk.example",
        .loaded_download = {.probes = 28, .median = 48.4, .p90 = 61.2},
        .loaded_upload = {.probes = 9},
        .connection = ConnectionInfo{.name = "eth0",
                                     .kind = InterfaceKind::Ethernet,
                                     .link_mbps = 1000,
                                     .local_address = "192.168.1.5"},
        .data_used = {.download_bytes = 1'200'000'000, .upload_bytes = 100'000'000}};
    EXPECT_EQ(cli::summary(record),
              "Сервер:     Москва (https://msk.example)\n"
              "Пинг:       12 мс, джиттер 1.2 мс\n"
              "Под нагрузкой: ↓ 48 мс (p90 61, +36 к пингу) · ↑ —\n"
              "Скачивание: 93.4 Мбит/с\n"
              "Отдача:     41.0 Мбит/с\n"
              "Соединение: Ethernet eth0 · 1 Гбит/с · 192.168.1.5\n"
              "Израсходовано: 1.21 ГБ (↓ 1.12 ГБ · ↑ 95.37 МБ)\n");
    // A loaded line can answer quicker than the idle probes did.
    EXPECT_EQ(cli::loaded_text({.probes = 10, .median = 9.5, .p90 = 12}, 10.0),
              "9.5 мс (p90 12, −0.5 к пингу)");
}

TEST(Cli, FailuresAreOneClearLine) {
    auto& server = test::TestServer::instance();
    const std::string dead = "https://127.0.0.1:" + std::to_string(test::free_port());
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{"--server", "ftp://example.net"}, 2, "не адрес сервера"},
        // Every bad argument is status 2, never one of the parser's own codes.
        {{"--colour"}, 2, "неизвестные аргументы: --colour"},
        {{"--seconds", "abc"}, 2, "--seconds: «abc» — не число"},
        {{"--seconds", "nan"}, 2, "--seconds: «nan» — не число"},
        {{"--seconds", "inf"}, 2, "--seconds: «inf» — не число"},
        {{"--seconds", "3"}, 2, "--seconds: 3 — вне допустимого; нужно число от 4 до 30"},
        {{"--threads", "97"}, 2, "--threads: 97 — вне допустимого"},
        {{"--threads", "4.5"}, 2, "нужно целое число от 2 до 96"},
        {{"--threads", "1e1"},
         2,
         "--threads: «1e1» — не целое число; нужно целое число от 2 до 96"},
        {{"history", "--limit", "10.0"}, 2, "--limit: «10.0» — не целое число"},
        {{"--seconds"}, 2, "--seconds"},
        {{"--ipv4", "--ipv6"}, 2, "нельзя указывать вместе: --ipv4 и --ipv6"},
        {{"history", "--json", "--csv"}, 2, "нельзя указывать вместе"},
        {{"history", "--limit", "0"}, 2, "--limit: 0 — вне допустимого"},
        {{"--server", server.base6(), "--ipv4", "--seconds", "4"}, 1, "У сервера нет адреса IPv4"},
        {{"--server", dead, "--seconds", "4"}, 1, "Сервер не отвечает"},
        {{"--server", server.rogue_base(), "--seconds", "4"},
         1,
         "сертификат сервера не прошёл проверку"},
        {{"--server", server.base() + "/nonexistent", "--seconds", "4"},
         1,
         "скачивание не измерено: сервер отвечал статусом 404"},
        // An address that would be kept in the history garbled, or with its password.
        {{"--server", server.base() + "/\xFF", "--seconds", "4", "--json"},
         2,
         "адрес сервера не в кодировке UTF-8: " + server.base() + "/\uFFFD"},
        {{"--server", server.base() + "/\x1B]0;x\x07", "--seconds", "4"},
         2,
         "в адресе сервера есть управляющие символы: " + server.base() + "/\uFFFD]0;x\uFFFD"},
        {{"--server", "https://user:s3cret@" + server.base().substr(8), "--seconds", "4"},
         2,
         "в адресе сервера не должно быть имени пользователя и пароля"},
        {{"--server", "user@127.0.0.1:1", "--seconds", "4"}, 2, "имени пользователя и пароля"},
        {{"agent", "register", "--api-key", "key\r\nX-Extra: 1"},
         2,
         "--api-key: недопустимые символы"},
    };
    for (const auto& [args, status, text] : cases) {
        const std::string home = fresh_home();
        const Outcome run = run_cli(args, std::nullopt, std::nullopt, home);
        EXPECT_EQ(run.status, status) << args.back();
        EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(is_plain_text(run.err.substr(0, run.err.size() - 1))) << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("X-Extra"), std::string::npos) << run.err;
        // A speed test in a machine format gets the failure on stdout too; people, and the
        // history's own --json, only on stderr.
        if (args.front() != "history" &&
            std::find(args.begin(), args.end(), "--json") != args.end()) {
            EXPECT_EQ(nlohmann::ordered_json::parse(run.out)["error"]["code"], "bad_argument");
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        // Nothing was measured, so nothing was kept.
        EXPECT_EQ(run_cli({"history", "--json"}, std::nullopt, std::nullopt, home).out, "[]\n");
    }
}

// A data folder that cannot hold the results (a file stands there, or a folder of another user)
// is one clear line and status 1, not an abort.
TEST(Cli, HistoryInAnUnusableDataFolderIsOneClearLine) {
    const std::string home = fresh_home();
    std::ofstream(home + "/occupied") << "a file where the data folder should be";
    for (const std::string& data : {home + "/occupied", std::string("/proc/1")}) {
        test::ChildRun cli{.program = MRV_CLI_PATH,
                           .args = {"history"},
                           .env = {{"LOCALAPPDATA", data}},
                           .out_path = home + "/out",
                           .err_path = home + "/err"};
        EXPECT_EQ(test::ChildProcess(cli).wait(), 1) << data;
        std::ifstream err(home + "/err");
        const std::string said((std::istreambuf_iterator<char>(err)), {});
        EXPECT_NE(said.find("папка данных недоступна: " + data), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// Without a home folder that is a full path there is no data folder. Every command that would use
// it refuses in one clear line, status 2, and leaves the folder it was started in as it was; an
// absolute XDG_CONFIG_HOME still is one.
TEST(Cli, NoHomeFolderIsRefusedWithNothingCreatedHere) {
    const std::string dead = "https://127.0.0.1:" + std::to_string(test::free_port());
    const std::string unset = "переменная окружения HOME не задана";
    const std::string relative = "HOME=«relative/home» — не полный путь";
    const struct {
        const char* name;
        std::optional<std::string> home, xdg_config;
        int status;
        std::string said;
    } cases[] = {
        {"no HOME", std::nullopt, std::nullopt, 2, unset},
        {"empty HOME", "", std::nullopt, 2, unset},
        {"relative HOME", "relative/home", std::nullopt, 2, relative},
        {"relative HOME and XDG_CONFIG_HOME", "relative/home", "relative/config", 2, relative},
        {"absolute XDG_CONFIG_HOME", std::nullopt, fresh_home(), 0, ""},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"--server", dead, "--seconds", "4"},
        {"history"},
        {"--list"},
        {"agent", "register", "--api-key", "key"},
        {"agent", "heartbeat"},
        {"agent", "poll"},
        {"agent", "run"},
    };
    for (const auto& c : cases) {
        for (const auto& args : commands) {
            if (c.status == 0 && args != std::vector<std::string>{"history"}) continue;
            std::string command;
            for (const std::string& arg : args) command += " " + arg;
            SCOPED_TRACE(c.name + (":" + command));
            const std::string outside = fresh_home(), here = fresh_home();
            test::ChildRun cli{.program = MRV_CLI_PATH,
                               .args = args,
                               .env = {{"LOCALAPPDATA", std::nullopt},
                                       {"USERPROFILE", std::nullopt},
                                       {"HOME", c.home},
                                       {"XDG_CONFIG_HOME", c.xdg_config},
                                       {"MIRAVEL_SITE_URL", dead}},
                               .out_path = outside + "/out",
                               .err_path = outside + "/err",
                               .dir = here};
            EXPECT_EQ(test::ChildProcess(cli).wait(), c.status);
            std::ifstream err(outside + "/err");
            const std::string said((std::istreambuf_iterator<char>(err)), {});
            if (c.status != 0) {
                EXPECT_NE(said.find(c.said), std::string::npos) << said;
                EXPECT_NE(said.find("негде хранить настройки и результаты"), std::string::npos)
                    << said;
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            }
            EXPECT_TRUE(std::filesystem::is_empty(here)) << here;
        }
    }
}

TEST(Cli, KeepsEveryRunOnThisComputerAndPrintsThem) {
    auto& server = test::TestServer::instance();
    const std::string home = fresh_home();
    // A damaged database is moved aside and a new one started; the run keeps its result.
    const std::filesystem::path store = std::filesystem::path(home) / "MiravelPC/results.sqlite";
    std::filesystem::create_directories(store.parent_path());
    std::ofstream(store) << "не база данных";
    const Outcome run =
        run_cli({"--server", server.base(), "--seconds", "4", "--threads", "2", "--json"},
                std::nullopt, std::nullopt, home);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("база результатов была повреждена"), std::string::npos) << run.err;
    int broken = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path()))
        broken += entry.path().filename().string().rfind("results.sqlite.broken-", 0) == 0;
    EXPECT_EQ(broken, 1);
    const auto record = nlohmann::ordered_json::parse(run.out);

    const Outcome json = run_cli({"history", "--json"}, std::nullopt, std::nullopt, home);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto kept = nlohmann::ordered_json::parse(json.out);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["dl"], record["dl"]);
    EXPECT_EQ(kept[0]["server_url"], server.base());
    EXPECT_EQ(kept[0]["site_saved"], false);

    const Outcome csv = run_cli({"history", "--csv"}, std::nullopt, std::nullopt, home);
    EXPECT_EQ(csv.out.rfind("measured_at,download_mbps,", 0), 0u) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2) << csv.out;

    const Outcome text = run_cli({"history"}, std::nullopt, std::nullopt, home);
    EXPECT_NE(text.out.find(record["server"].get<std::string>()), std::string::npos) << text.out;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1) << text.out;
}

// A row kept by an older build may hold a server's name that is not UTF-8, or one with control
// characters: the history shows it in every form, repaired, and keeps the terminal safe.
TEST(Cli, HistoryShowsADamagedRowRepaired) {
    const std::string home = fresh_home();
    LocalResult kept;
    kept.record = {
        .dl = 93.4, .ul = 41.5, .server = "caf\xE9 \x1B]0;x\x07", .timestamp = 1'765'000'000};
    kept.record.server_url = "https://127.0.0.1:8443/\xFF";
    kept.connection_name = "=1+1";
    ResultStore(result_store_path(std::filesystem::path(home) / "MiravelPC")).add(kept);
    const std::string bad = "\uFFFD";

    const Outcome text = run_cli({"history"}, std::nullopt, std::nullopt, home);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.ends_with("  caf" + bad + " " + bad + "]0;x" + bad + "\n")) << text.out;

    const Outcome json = run_cli({"history", "--json"}, std::nullopt, std::nullopt, home);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto rows = nlohmann::ordered_json::parse(json.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["server"], "caf" + bad + " \x1B]0;x\x07");
    EXPECT_EQ(rows[0]["server_url"], "https://127.0.0.1:8443/" + bad);

    const Outcome csv = run_cli({"history", "--csv"}, std::nullopt, std::nullopt, home);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(",caf" + bad + " \x1B]0;x\x07,https://127.0.0.1:8443/" + bad + ","),
              std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find(",'=1+1,"), std::string::npos) << csv.out;
}

// An interrupt ends the program within a second, whatever it waits for: the phases, a site that
// never answers the catalogue request, a search among servers that never answer.
TEST(Cli, InterruptCancelsAtOnceWithoutAResult) {
    auto& server = test::TestServer::instance();
    const test::HostileServer silent_site({.end = test::HostileScript::End::Stall});
    const test::Blackhole silent;
    std::vector<std::string> search;
    for (int i = 0; i < 200; ++i) {
        search.insert(search.end(), {"--server", silent.base() + "/" + std::to_string(i)});
    }
    const std::tuple<const char*, std::vector<std::string>, std::optional<std::string>> cases[] = {
        {"the phases", {"--server", server.base(), "--seconds", "30", "--json"}, std::nullopt},
        {"the catalogue", {"--json"}, silent_site.base()},
        {"the server search", search, std::nullopt},
    };
    for (const auto& [name, args, site] : cases) {
        SCOPED_TRACE(name);
        const Outcome run = run_cli(args, 1500ms, site);
        EXPECT_EQ(run.status, 130) << run.err;
        // No result; with --json only the failure's code.
        if (std::find(args.begin(), args.end(), "--json") != args.end()) {
            EXPECT_EQ(nlohmann::ordered_json::parse(run.out)["error"]["code"], "interrupted");
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        EXPECT_LT(run.after_interrupt, 1s);
    }
}

}  // namespace
}  // namespace mrv
