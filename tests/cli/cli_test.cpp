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

#include "cli/report.h"
#include "cli/server_args.h"
#include "support/child_process.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;

TEST(ServerArgs, AcceptsHttpAddressesOnly) {
    const auto record = cli::server_from_address(" http://127.0.0.1:8443/speed ");
    EXPECT_EQ(record.address, "https://127.0.0.1:8443/speed");
    EXPECT_EQ(record.name, "127.0.0.1:8443");
    EXPECT_EQ(cli::server_from_address("speed.example.net").name, "speed.example.net");
    for (const char* bad : {"", "ftp://example.net", "https://", "https://host:notaport", "://x"})
        EXPECT_THROW(cli::server_from_address(bad), std::invalid_argument) << bad;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// A folder of its own for the program's data.
std::string fresh_home() {
    static int counter = 0;
    const std::string home =
        testing::TempDir() + "/cli-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::filesystem::create_directories(home);
    return home;
}

// Runs miravel-cli with `args` with its data in `home` (a fresh folder when none is given), with
// `site` as MIRAVEL_SITE_URL when given; `interrupt_after` sends SIGINT.
Outcome run_cli(const std::vector<std::string>& args,
                std::optional<std::chrono::milliseconds> interrupt_after = std::nullopt,
                std::optional<std::string> site = std::nullopt, std::string home = fresh_home()) {
    const std::string out_path = home + "/out", err_path = home + "/err";
    test::ChildRun cli{.program = MRV_CLI_PATH,
                       .args = args,
                       .env = {{"LOCALAPPDATA", home}},
                       .out_path = out_path,
                       .err_path = err_path};
    if (site) cli.env.emplace_back("MIRAVEL_SITE_URL", *site);
    test::ChildProcess child(cli);
    if (interrupt_after) {
        std::this_thread::sleep_for(*interrupt_after);
        kill(child.pid(), SIGINT);
    }
    const int status = child.wait();
    auto slurp = [](const std::string& path) {
        std::string text;
        std::array<char, 4096> buffer;
        FILE* file = std::fopen(path.c_str(), "r");
        while (file && !std::feof(file))
            text.append(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), file));
        if (file) std::fclose(file);
        return text;
    };
    return {status, slurp(out_path), slurp(err_path)};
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
    const ResultRecord record{.dl = 93.44,
                              .ul = 41.0,
                              .ping = 12.3,
                              .jitter = 1.24,
                              .server = "Москва",
                              .server_url = "https://msk.example",
                              .loaded_download = {.probes = 28, .median = 48.4, .p90 = 61.2},
                              .loaded_upload = {.probes = 9}};
    EXPECT_EQ(cli::summary(record),
              "Сервер:     Москва (https://msk.example)\n"
              "Пинг:       12 мс, джиттер 1.2 мс\n"
              "Под нагрузкой: ↓ 48 мс (p90 61, +36 к пингу) · ↑ —\n"
              "Скачивание: 93.4 Мбит/с\n"
              "Отдача:     41.0 Мбит/с\n");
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
    };
    for (const auto& [args, status, text] : cases) {
        const Outcome run = run_cli(args);
        EXPECT_EQ(run.status, status) << args.back();
        EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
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

TEST(Cli, InterruptCancelsAtOnceWithoutAResult) {
    auto& server = test::TestServer::instance();
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = run_cli({"--server", server.base(), "--seconds", "30", "--json"}, 1500ms);
    EXPECT_EQ(run.status, 130);
    EXPECT_TRUE(run.out.empty()) << run.out;
    // Far from the minute the two phases would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace mrv
