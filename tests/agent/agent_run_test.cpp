// miravel-cli agent run as a program against the dev site, measuring a real nginx: commands run
// and reported, the site's faults ridden out, signals, the data folder's lock and the schedule.
// The agent lives its intervals hundreds of times faster than real time (MIRAVEL_AGENT_PACE).

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stop_token>
#include <thread>

#include "support/child_process.h"
#include "support/devsite_process.h"
#include "support/fresh_dir.h"
#include "support/https.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;
using devsite_test::Json;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits up to `bound` for `ready`; whether it came.
bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds bound = 20s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// One CA file that trusts both the dev site and nginx, for the agent.
const std::string& trust_bundle() {
    static const std::string path = [] {
        const std::string bundle = testing::TempDir() + "/agent-ca-" + std::to_string(getpid());
        std::ofstream out(bundle);
        out << slurp(test::TestServer::instance().certs_dir() + "/ca.pem")
            << slurp(devsite_test::certs_dir() + "/ca.pem");
        return bundle;
    }();
    return path;
}

// The dev site whose catalogue lists only nginx, with an account that has an API key.
class AgentSite {
public:
    // `test_server`: the one server of the catalogue.
    explicit AgentSite(const std::string& test_server = test::TestServer::instance().base())
        : site_({"--no-first-command", "--test-server", test_server}) {
        const auto reply = devsite_test::post_json(site_.url("/dev/agent/api-key"), Json::object());
        api_key_ = reply.json().value("api_key", "");
    }
    const std::string& base() const { return site_.base(); }
    const std::string& api_key() const { return api_key_; }

    Json agents() const { return get("/dev/agent/list")["agents"]; }
    // The agent registered `n`th (from 1), once it exists; null until then.
    Json agent(std::size_t n = 1) const {
        const Json list = agents();
        return list.size() >= n ? list[n - 1] : Json();
    }
    long long queue(long long agent_id, const std::string& command, const Json& params = {}) const {
        Json body = {{"agent_id", agent_id}, {"command", command}};
        if (!params.is_null()) body["params"] = params;
        return post("/dev/agent/command", body)["command_id"].get<long long>();
    }
    void offer_again(long long agent_id, long long command_id) const {
        post("/dev/agent/command", {{"agent_id", agent_id}, {"id", command_id}});
    }
    Json command(long long agent_id, long long command_id) const {
        const Json commands =
            get("/dev/agent/commands?agent_id=" + std::to_string(agent_id))["commands"];
        for (const Json& command : commands)
            if (command["id"] == command_id) return command;
        return Json::object();
    }
    bool settled(long long agent_id, long long command_id) const {
        const std::string status = command(agent_id, command_id).value("status", "");
        return status == "done" || status == "failed";
    }
    Json post(const std::string& path, const Json& body) const {
        return devsite_test::post_json(site_.url(path), body).json();
    }

private:
    Json get(const std::string& path) const { return devsite_test::get(site_.url(path)).json(); }

    devsite_test::DevSite site_;
    std::string api_key_;
};

// A folder of its own for an agent's data and output.
std::string fresh_home() {
    return test::fresh_dir("agent");
}

struct AgentRun {
    std::vector<std::string> args;
    std::string home = fresh_home();
    std::optional<std::string> api_key;
    double pace = 100;
};

// miravel-cli agent run as a child process.
class AgentProcess {
public:
    AgentProcess(const AgentSite& site, const AgentRun& run)
        : err_path_(run.home + "/err" + std::to_string(counter_++)),
          child_(child_run(site.base(), run, err_path_)) {}
    // A test that failed half-way leaves no agent behind.
    ~AgentProcess() {
        if (status_) return;
        kill(pid(), SIGKILL);
        wait();
    }
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    pid_t pid() const { return child_.pid(); }
    int wait() {
        if (!status_) status_ = child_.wait(60s);
        return *status_;
    }
    std::string log() const { return slurp(err_path_); }
    // SIGTERM; the exit status.
    int stop() {
        kill(pid(), SIGTERM);
        return wait();
    }

private:
    static test::ChildRun child_run(const std::string& site, const AgentRun& run,
                                    const std::string& err_path) {
        test::ChildRun child{.program = MRV_CLI_PATH,
                             .args = {"agent", "run"},
                             .env = {{"LOCALAPPDATA", run.home},
                                     {"MIRAVEL_SITE_URL", site},
                                     {"SSL_CERT_FILE", trust_bundle()},
                                     {"SSL_CERT_DIR", std::nullopt},
                                     {"MIRAVEL_AGENT_PACE", std::to_string(run.pace)},
                                     {"MIRAVEL_API_KEY", run.api_key}},
                             .out_path = err_path + ".out",
                             .err_path = err_path};
        child.args.insert(child.args.end(), run.args.begin(), run.args.end());
        return child;
    }
    static inline int counter_ = 0;
    std::string err_path_;
    test::ChildProcess child_;
    std::optional<int> status_;
};

// The id of the first agent once it has registered.
long long registered_agent(const AgentSite& site) {
    EXPECT_TRUE(wait_for([&] { return !site.agent().is_null(); }));
    return site.agent().value("id", 0LL);
}

std::vector<std::string> statuses(const Json& command) {
    return command.value("statuses", std::vector<std::string>{});
}

// A folder whose settings make the scheduled runs short (the settings give their length).
std::string home_with_short_runs() {
    const std::string home = fresh_home();
    std::filesystem::create_directories(home + "/MiravelAgent");
    std::ofstream(home + "/MiravelAgent/config.json") << R"({"test_seconds": 4, "threads": 4})";
    return home;
}

// The download speeds of the scheduled runs as the log gives them, in the order measured.
std::vector<std::string> scheduled_speeds(const std::string& log) {
    static const std::regex speed(R"(замер по расписанию: скачивание ([^ ]+) Мбит/с)");
    std::vector<std::string> speeds;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), speed);
         it != std::sregex_iterator(); ++it)
        speeds.push_back((*it)[1]);
    return speeds;
}

// The processor time the agent's main thread, where its loop runs, has used. The measurement's
// own threads are left out: a download on loopback keeps a core busy by itself.
std::chrono::duration<double> loop_cpu_time(pid_t pid) {
    const std::string stat =
        slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // After the name: the state, then ten fields before user and system time.
    for (int i = 0; i < 11; ++i) fields >> field;
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return std::chrono::duration<double>(static_cast<double>(user + system) /
                                         static_cast<double>(sysconf(_SC_CLK_TCK)));
}

TEST(AgentRun, RunsCommandsInOrderOnceEachAndReportsThem) {
    AgentSite site;
    AgentProcess agent(site, {.api_key = site.api_key()});
    const long long id = registered_agent(site);
    const std::string nginx = test::TestServer::instance().base();

    const long long speed =
        site.queue(id, "speedtest", {{"server_url", nginx}, {"seconds", 4}, {"threads", 4}});
    const long long ping = site.queue(id, "ping", {{"server_url", nginx}});
    const long long unknown = site.queue(id, "reboot");
    const long long bad_params = site.queue(id, "speedtest", {{"seconds", "ten"}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, bad_params); }, 40s)) << agent.log();

    const Json test = site.command(id, speed);
    EXPECT_EQ(statuses(test), (std::vector<std::string>{"running", "done"})) << test.dump();
    EXPECT_GT(test["result"].value("dl", 0.0), 10.0);
    EXPECT_GT(test["result"].value("ul", 0.0), 10.0);
    EXPECT_EQ(test["result"]["server_url"], nginx);

    const Json pinged = site.command(id, ping);
    EXPECT_EQ(statuses(pinged), (std::vector<std::string>{"running", "done"})) << pinged.dump();
    EXPECT_GE(pinged["result"].value("ping", -1.0), 0.0);
    EXPECT_FALSE(pinged["result"].contains("dl"));

    EXPECT_EQ(statuses(site.command(id, unknown)), std::vector<std::string>{"failed"});
    EXPECT_EQ(site.command(id, unknown)["error"], "неизвестная команда: reboot");
    EXPECT_EQ(statuses(site.command(id, bad_params)), std::vector<std::string>{"failed"});
    EXPECT_NE(site.command(id, bad_params)["error"].get<std::string>().find("seconds"),
              std::string::npos);

    // The site offers the speed test again: it is fetched but not run a second time.
    site.offer_again(id, speed);
    ASSERT_TRUE(wait_for([&] { return site.command(id, speed)["status"] == "sent"; }));
    const long long after = site.queue(id, "ping", {{"server_url", nginx}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, after); }));
    EXPECT_EQ(statuses(site.command(id, speed)), (std::vector<std::string>{"running", "done"}));

    // Results arrive in order, each with its command's id and the network it was measured on.
    const Json agent_now = site.agent();
    std::vector<long long> reported;
    for (const Json& report : agent_now["reports"]) {
        reported.push_back(report.value("command_id", 0LL));
        EXPECT_FALSE(report.value("network_type", "").empty()) << report.dump();
    }
    EXPECT_EQ(reported, (std::vector<long long>{speed, ping, after}));
    const Json info = agent_now["info"];
    for (const char* key : {"hostname", "os_info", "version", "uptime", "measuring"})
        EXPECT_TRUE(info.contains(key)) << key << " in " << info.dump();
    EXPECT_EQ(info["last_measurement"].value("dl", 0.0), test["result"]["dl"].get<double>());

    EXPECT_EQ(agent.stop(), 0) << agent.log();
    // No secret reaches the log.
    EXPECT_EQ(agent.log().find(site.api_key()), std::string::npos);
    EXPECT_EQ(agent.log().find("agt_"), std::string::npos);
}

// For the journal: each line one JSON object with the event, its level and its figures, and no
// secret in any of it, through a registration, a measurement, an outage and the stop.
TEST(AgentRun, AJsonLogIsAnObjectALineWithoutSecrets) {
    AgentSite site;
    AgentProcess agent(site, {.args = {"--log-format", "json"}, .api_key = site.api_key()});
    const long long id = registered_agent(site);
    const long long ping =
        site.queue(id, "ping", {{"server_url", test::TestServer::instance().base()}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, ping); }, 40s)) << agent.log();
    site.post("/dev/agent/outage", {{"on", true}});
    ASSERT_TRUE(wait_for([&] { return agent.log().find("не удалось") != std::string::npos; }))
        << agent.log();
    EXPECT_EQ(agent.stop(), 0) << agent.log();

    std::istringstream lines(agent.log());
    std::set<std::string> levels;
    bool measured = false;
    for (std::string line; std::getline(lines, line);) {
        const Json entry = Json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        EXPECT_TRUE(entry["time"].is_string() && entry["event"].is_string() &&
                    entry["fields"].is_object())
            << line;
        levels.insert(entry.value("level", ""));
        measured = measured || entry["fields"].contains("ping_ms");
    }
    EXPECT_TRUE(measured) << agent.log();
    EXPECT_EQ(levels, (std::set<std::string>{"info", "warning"})) << agent.log();
    EXPECT_EQ(agent.log().find(site.api_key()), std::string::npos);
    EXPECT_EQ(agent.log().find("agt_"), std::string::npos);
}

// The seconds (of the agent's time) that each of the log's lines matching `said` gives in its
// one group.
std::vector<double> logged_seconds(const std::string& log, const std::regex& said) {
    std::vector<double> waits;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), said); it != std::sregex_iterator();
         ++it)
        waits.push_back(std::stod((*it)[1]));
    return waits;
}

// The back-off's waits as the log gives them.
std::vector<double> retry_waits(const std::string& log) {
    static const std::regex wait(R"(следующая попытка через ([0-9.]+) с)");
    return logged_seconds(log, wait);
}

TEST(AgentRun, BacksOffWhileTheSiteIsDownAndRecoversByItself) {
    AgentSite site;
    AgentProcess agent(site, {.api_key = site.api_key(), .pace = 1000});
    const long long id = registered_agent(site);
    site.post("/dev/agent/outage", {{"on", true}});
    // Seven failures take the wait from 15 s to its ceiling of five minutes.
    ASSERT_TRUE(wait_for([&] { return retry_waits(agent.log()).size() >= 7; })) << agent.log();
    site.post("/dev/agent/outage", {{"on", false}});

    const std::vector<double> waits = retry_waits(agent.log());
    for (std::size_t i = 0; i < 7; ++i) {
        const double full = std::min(15.0 * std::pow(2.0, static_cast<double>(i)), 300.0);
        EXPECT_LE(waits[i], full) << i;
        EXPECT_GE(waits[i], 0.8 * full - 0.1) << i;
    }
    const long long ping =
        site.queue(id, "ping", {{"server_url", test::TestServer::instance().base()}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, ping); })) << agent.log();
    EXPECT_EQ(site.command(id, ping)["status"], "done");
    EXPECT_NE(agent.log().find("связь с сайтом восстановлена"), std::string::npos);
    EXPECT_EQ(agent.stop(), 0);
}

TEST(AgentRun, AResultMeasuredDuringAnOutageReachesTheSiteAfterIt) {
    AgentSite site;
    AgentProcess agent(site, {.api_key = site.api_key(), .pace = 1000});
    const long long id = registered_agent(site);
    const long long test = site.queue(
        id, "speedtest", {{"server_url", test::TestServer::instance().base()}, {"seconds", 4}});
    ASSERT_TRUE(wait_for([&] { return site.command(id, test)["status"] == "running"; }))
        << agent.log();
    site.post("/dev/agent/outage", {{"on", true}});
    ASSERT_TRUE(wait_for([&] {
        return agent.log().find("отправка результата не удалось") != std::string::npos;
    })) << agent.log();
    site.post("/dev/agent/outage", {{"on", false}});

    ASSERT_TRUE(wait_for([&] { return site.settled(id, test); })) << agent.log();
    const Json done = site.command(id, test);
    EXPECT_EQ(done["status"], "done") << done.dump();
    EXPECT_GT(done["result"].value("dl", 0.0), 0.0) << done.dump();
    EXPECT_EQ(agent.stop(), 0);
}

// The schedule keeps its times while the site is down; the results wait, in order, and all
// reach the site once it is back.
TEST(AgentRun, ScheduledResultsPileUpThroughAnOutageAndAllArriveAfterIt) {
    AgentSite site;
    // At this pace five minutes pass in half a second: the runs follow each other.
    AgentProcess agent(site, {.args = {"--every", "5m"},
                              .home = home_with_short_runs(),
                              .api_key = site.api_key(),
                              .pace = 600});
    registered_agent(site);
    ASSERT_TRUE(wait_for([&] { return !site.agent()["info"].empty(); })) << agent.log();
    site.post("/dev/agent/outage", {{"on", true}});
    ASSERT_TRUE(wait_for([&] { return scheduled_speeds(agent.log()).size() >= 2; }, 60s))
        << agent.log();
    const std::vector<std::string> measured = scheduled_speeds(agent.log());
    EXPECT_TRUE(site.agent()["reports"].empty());
    site.post("/dev/agent/outage", {{"on", false}});

    ASSERT_TRUE(wait_for([&] { return site.agent()["reports"].size() >= measured.size(); }))
        << agent.log();
    const Json reports = site.agent()["reports"];
    std::vector<std::string> arrived;
    for (std::size_t i = 0; i < measured.size(); ++i) arrived.push_back(reports[i]["dl"].dump());
    EXPECT_EQ(arrived, measured) << agent.log();
    EXPECT_EQ(agent.stop(), 0);
}

// A schedule that falls due while a command measures waits for it without keeping the loop
// awake: the loop's thread stays nearly idle.
TEST(AgentRun, AScheduleDueDuringACommandedMeasurementWaitsWithoutSpinning) {
    AgentSite site;
    // At this pace the scheduled run falls due three seconds after a start.
    AgentProcess agent(site, {.args = {"--every", "5m"},
                              .home = home_with_short_runs(),
                              .api_key = site.api_key(),
                              .pace = 100});
    const long long id = registered_agent(site);
    const long long test = site.queue(
        id, "speedtest", {{"server_url", test::TestServer::instance().base()}, {"seconds", 30}});
    ASSERT_TRUE(wait_for([&] { return site.command(id, test)["status"] == "running"; }, 40s))
        << agent.log();
    std::this_thread::sleep_for(3500ms);

    const auto cpu_before = loop_cpu_time(agent.pid());
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const std::chrono::duration<double> cpu = loop_cpu_time(agent.pid()) - cpu_before;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
    ASSERT_EQ(site.command(id, test)["status"], "running") << agent.log();
    EXPECT_LT(cpu.count(), 0.3 * wall.count()) << agent.log();
    EXPECT_EQ(agent.stop(), 0);
}

TEST(AgentRun, RegistersAgainWhenTheSiteRefusesItsToken) {
    AgentSite site;
    AgentProcess agent(site, {.api_key = site.api_key()});
    const long long first = registered_agent(site);
    // Revoked once the site has taken a heartbeat with it: a token refused before any call went
    // through is one the site never accepted, which the agent meets with back-offs instead.
    ASSERT_TRUE(wait_for([&] { return !site.agent()["info"].empty(); })) << agent.log();
    site.post("/dev/agent/revoke", {{"agent_id", first}});

    ASSERT_TRUE(wait_for([&] { return !site.agent(2).is_null(); })) << agent.log();
    const long long second = site.agent(2)["id"].get<long long>();
    const long long ping =
        site.queue(second, "ping", {{"server_url", test::TestServer::instance().base()}});
    ASSERT_TRUE(wait_for([&] { return site.settled(second, ping); })) << agent.log();
    EXPECT_EQ(site.command(second, ping)["status"], "done");
    EXPECT_EQ(agent.stop(), 0);
}

// A site that refuses even the token it has just issued gets one registration, then back-offs,
// then an agent that stops and says why, not a registration for every refusal.
TEST(AgentRun, ATokenRefusedRightAfterRegisteringBacksOffAndStops) {
    AgentSite site;
    AgentProcess agent(site, {.api_key = site.api_key(), .pace = 1000});
    registered_agent(site);
    // Its token has served a heartbeat: a refusal now is of a token that once worked.
    ASSERT_TRUE(wait_for([&] { return !site.agent()["info"].empty(); })) << agent.log();
    site.post("/dev/agent/refuse-tokens", {{"on", true}});

    EXPECT_EQ(agent.wait(), 1) << agent.log();
    const std::string log = agent.log();
    std::size_t registrations = 0;
    for (std::size_t at = 0;
         (at = log.find("агент зарегистрирован заново", at)) != std::string::npos; ++at)
        ++registrations;
    EXPECT_EQ(registrations, 1u) << log;
    EXPECT_EQ(retry_waits(log).size(), 2u) << log;
    EXPECT_NE(log.find("сайт не принимает и только что выданный токен агента"), std::string::npos)
        << log;
}

TEST(AgentRun, SignalCancelsTheMeasurementAndReportsItStopped) {
    for (const int signal : {SIGTERM, SIGINT}) {
        AgentSite site;
        AgentProcess agent(site, {.api_key = site.api_key()});
        const long long id = registered_agent(site);
        const long long test =
            site.queue(id, "speedtest",
                       {{"server_url", test::TestServer::instance().base()}, {"seconds", 30}});
        ASSERT_TRUE(wait_for([&] { return site.command(id, test)["status"] == "running"; }));
        std::this_thread::sleep_for(1500ms);  // well into the download

        const auto sent = std::chrono::steady_clock::now();
        kill(agent.pid(), signal);
        const int status = agent.wait();
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(status, 0) << agent.log();
        EXPECT_LE(took, 1s) << signal;
        const Json stopped = site.command(id, test);
        EXPECT_EQ(statuses(stopped), (std::vector<std::string>{"running", "failed"}));
        EXPECT_EQ(stopped["error"], "остановлено");
        EXPECT_TRUE(site.agent()["reports"].empty());
    }
}

// Commands queued but not begun do not hold up a stop: they are left to the site, and the
// log says how many.
TEST(AgentRun, AStopEndsAtOnceAndLeavesQueuedCommandsUnrun) {
    AgentSite site;
    AgentProcess agent(site, {.api_key = site.api_key()});
    const long long id = registered_agent(site);
    // Each unknown command costs a call to the site: two thousand of them take long.
    const long long last =
        site.post("/dev/agent/command",
                  {{"agent_id", id}, {"command", "reboot"}, {"count", 2000}})["command_id"];
    ASSERT_TRUE(wait_for([&] { return site.settled(id, last - 1999); })) << agent.log();

    const auto sent = std::chrono::steady_clock::now();
    kill(agent.pid(), SIGTERM);
    const int status = agent.wait();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(status, 0) << agent.log();
    EXPECT_LE(took, 2s);
    EXPECT_FALSE(site.settled(id, last));
    const std::string log = agent.log();
    EXPECT_NE(log.find("не выполнено команд из очереди: "), std::string::npos) << log;
    EXPECT_NE(log.find("агент остановлен\n"), std::string::npos) << log;
}

// A stop that comes while the agent registers ends it as any stop does, though the
// registration failed (here the site, slow to answer, is down).
TEST(AgentRun, AStopWhileRegisteringIsACleanEnd) {
    AgentSite site;
    site.post("/dev/agent/delay", {{"ms", 3000}});
    site.post("/dev/agent/outage", {{"on", true}});
    AgentProcess agent(site, {.api_key = site.api_key()});
    std::this_thread::sleep_for(700ms);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(agent.stop(), 0) << agent.log();
    // The registration's call ends with the stop, not when the slow site answers.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    EXPECT_NE(agent.log().find("агент остановлен\n"), std::string::npos) << agent.log();
    EXPECT_TRUE(site.agents().empty());
}

TEST(AgentRun, SecondAgentOnTheSameDataFolderIsRefused) {
    AgentSite site;
    const std::string home = fresh_home();
    AgentProcess first(site, {.home = home, .api_key = site.api_key()});
    registered_agent(site);
    AgentProcess second(site, {.home = home, .api_key = site.api_key()});
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.log().find("уже запущен (процесс " + std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.log();
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(site.agents().size(), 1u);
}

// A lock file that cannot be opened (here a folder stands in its place) is said as such, not as
// an agent that runs already.
TEST(AgentRun, ALockFileThatCannotBeOpenedIsSaidAsSuch) {
    AgentSite site;
    const std::string home = fresh_home();
    std::filesystem::create_directories(home + "/MiravelAgent/agent.lock");
    AgentProcess agent(site, {.home = home, .api_key = site.api_key()});
    EXPECT_EQ(agent.wait(), 1);
    EXPECT_NE(agent.log().find("файл блокировки агента не открывается: " + home +
                               "/MiravelAgent/agent.lock"),
              std::string::npos)
        << agent.log();
    EXPECT_EQ(agent.log().find("уже запущен"), std::string::npos) << agent.log();
    EXPECT_TRUE(site.agents().empty());
}

TEST(AgentRun, EveryRunsItsOwnSpeedTestsOnSchedule) {
    AgentSite site;
    // At this pace five minutes pass in half a second.
    AgentProcess agent(site, {.args = {"--every", "5m"},
                              .home = home_with_short_runs(),
                              .api_key = site.api_key(),
                              .pace = 600});
    registered_agent(site);
    // One run reported, and the next one begun an interval later.
    auto started = [&] {
        const std::string log = agent.log();
        int count = 0;
        for (auto at = log.find("замер по расписанию начат"); at != std::string::npos;
             at = log.find("замер по расписанию начат", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(wait_for([&] { return started() >= 2; }, 40s)) << agent.log();
    const Json reports = site.agent()["reports"];
    ASSERT_EQ(reports.size(), 1u) << agent.log();
    EXPECT_FALSE(reports[0].contains("command_id")) << reports[0].dump();
    EXPECT_GT(reports[0].value("dl", 0.0), 10.0);
    EXPECT_EQ(reports[0]["server_url"], test::TestServer::instance().base());
    EXPECT_EQ(agent.stop(), 0);
}

// The waits a spread schedule draws, in seconds of the agent's time, as its log gives them.
std::vector<double> drawn_waits(const std::string& log) {
    static const std::regex wait(R"(следующий замер по расписанию через ([0-9.]+) с)");
    return logged_seconds(log, wait);
}

// Hundreds of scheduled runs in seconds: the catalogue's one server refuses connections, so each
// run fails at once, and the agent's five minutes pass in three milliseconds. The mean is held
// loosely here (a few hundred draws vary by 5 %); the schedule's own test holds it to 2 %.
TEST(AgentRun, SpreadRunsWaitAtRandomAroundTheInterval) {
    AgentSite site("https://127.0.0.1:1");
    AgentProcess agent(
        site, {.args = {"--every", "5m", "--spread"}, .api_key = site.api_key(), .pace = 100000});
    registered_agent(site);
    constexpr std::size_t DRAWS = 250;
    ASSERT_TRUE(wait_for([&] { return drawn_waits(agent.log()).size() >= DRAWS + 1; }, 60s))
        << drawn_waits(agent.log()).size();
    EXPECT_EQ(agent.stop(), 0);
    const std::string log = agent.log();
    const std::vector<double> waits = drawn_waits(log);
    // The first: within one interval.
    EXPECT_LT(waits[0], 300.0);
    const std::vector<double> spread(waits.begin() + 1, waits.end());
    double sum = 0;
    for (const double wait : spread) sum += wait;
    const double mean = sum / static_cast<double>(spread.size());
    const double shortest = *std::min_element(spread.begin(), spread.end());
    const double longest = *std::max_element(spread.begin(), spread.end());
    std::cout << "spread schedule: " << spread.size() << " waits, mean " << mean << " s, min "
              << shortest << " s, max " << longest << " s (interval 300 s, bounds 30 and 750 s)\n";
    EXPECT_NEAR(mean, 300.0, 75.0);
    EXPECT_GE(shortest, 30.0);
    EXPECT_LE(longest, 750.0);
    // Each wait drawn was a run begun.
    std::size_t started = 0;
    for (auto at = log.find("замер по расписанию начат"); at != std::string::npos;
         at = log.find("замер по расписанию начат", at + 1))
        ++started;
    EXPECT_GE(started + 1, waits.size());
}

TEST(AgentRun, RefusesToStartWithoutWhatItNeeds) {
    AgentSite site;
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> api_key;
        std::string said;
    };
    const Case cases[] = {
        {{}, std::nullopt, "ключа API нет"},
        {{"--every", "4m"}, "key", "чаще, чем раз в 5 минут"},
        {{"--every", "soon"}, "key", "не длительность"},
        {{"--every", "30"}, "key", "не длительность"},
        // Past what the agent's clock can count to, were it allowed.
        {{"--every", "1000000d"}, "key", "1000000d — реже, чем раз в 365 дней"},
        {{"--every", "366d"}, "key", "реже, чем раз в 365 дней"},
        {{"--spread"}, "key", "--spread действует только вместе с --every"},
        {{"--data-budget", "lots"}, "key", "«lots» — не объём"},
        {{"--data-budget", "0GB"}, "key", "не объём"},
        {{"--data-budget", "20PB"}, "key", "не объём"},
        {{"--log-format", "xml"}, "key", "«xml» — нет такого вида; нужно human или json"},
        {{"--metrics", "everywhere"}, "key", "«everywhere» — не адрес"},
        {{"--metrics", "127.0.0.1:65536"}, "key", "не адрес"},
        {{"--metrics", "::1:9105"}, "key", "не адрес"},
        {{"--every", "5m", "--skip-when-busy", "0"}, "key", "нужно целое число от 1 до 100"},
        {{"--every", "5m", "--skip-when-busy", "101"}, "key", "нужно целое число от 1 до 100"},
        {{"--every", "5m", "--skip-when-busy", "half"}, "key", "«half» — не число"},
        {{"--skip-when-busy", "50"}, "key", "--skip-when-busy действует только вместе с --every"},
        {{"--every", "5m", "--busy-interface", "lo"},
         "key",
         "--busy-interface действует только вместе с --skip-when-busy"},
        {{"--every", "5m", "--skip-when-busy", "50", "--busy-interface", "no-such-if0"},
         "key",
         "сетевого интерфейса «no-such-if0» нет"},
    };
    for (const Case& c : cases) {
        AgentProcess agent(site, {.args = c.args, .api_key = c.api_key});
        EXPECT_EQ(agent.wait(), 2) << agent.log();
        EXPECT_NE(agent.log().find(c.said), std::string::npos) << agent.log();
    }
    AgentProcess refused(site, {.api_key = "not-a-key"});
    EXPECT_EQ(refused.wait(), 1);
    EXPECT_NE(refused.log().find("регистрация агента не удалась"), std::string::npos)
        << refused.log();
    EXPECT_EQ(refused.log().find("not-a-key"), std::string::npos) << refused.log();
    EXPECT_TRUE(site.agents().empty());
}

// A program of the system's, found on the search path as a shell would.
std::string system_program(const std::string& name) {
    std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    ADD_FAILURE() << name << " is not on PATH (scripts/deps installs it)";
    return name;
}

// The exit status of `program` run with `args`, its output in `output`.
int run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& input_path, std::string& output) {
    std::string command = program;
    for (const std::string& arg : args) command += " '" + arg + "'";
    const std::string out = input_path + ".out";
    command += " < '" + input_path + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    output = slurp(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The address the agent's metrics server says it listens on: "127.0.0.1:PORT".
std::string metrics_address(const AgentProcess& agent) {
    static const std::regex served(R"(метрики: http://([^ /]+)/metrics)");
    std::smatch match;
    const std::string log = agent.log();
    return std::regex_search(log, match, served) ? match[1].str() : "";
}

// The value of the one sample of `name` (labels aside) in a metrics page; NaN when absent.
double sample_value(const std::string& page, const std::string& name) {
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(name)) continue;
        const char next = line.size() > name.size() ? line[name.size()] : '\0';
        if (next == ' ' || next == '{') return std::stod(line.substr(line.rfind(' ') + 1));
    }
    return NAN;
}

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// A connection to `address` ("127.0.0.1:PORT") that sends nothing; -1 when it was not made.
int idle_connection(const std::string& address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, address.substr(0, address.find(':')).c_str(), &to.sin_addr);
    to.sin_port =
        htons(static_cast<std::uint16_t>(std::stoi(address.substr(address.find(':') + 1))));
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed `fd` within `bound`.
bool closed_by_peer(int fd, std::chrono::milliseconds bound) {
    const auto us = std::chrono::microseconds(bound).count();
    timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte = 0;
    return recv(fd, &byte, 1, 0) == 0;
}

// A real Prometheus on loopback scraping one target every second, its data in a folder of its
// own.
class Prometheus {
public:
    explicit Prometheus(const std::string& target)
        : dir_(fresh_home()), port_(free_port()), child_([&] {
              std::ofstream(dir_ + "/prometheus.yml")
                  << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                  << "scrape_configs:\n  - job_name: agent\n    static_configs:\n"
                  << "      - targets: ['" << target << "']\n";
              return test::ChildRun{
                  .program = system_program("prometheus"),
                  .args = {"--config.file=" + dir_ + "/prometheus.yml",
                           "--storage.tsdb.path=" + dir_ + "/data",
                           "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                  .env = {},
                  .out_path = dir_ + "/out",
                  .err_path = dir_ + "/err"};
          }()) {}
    ~Prometheus() {
        kill(child_.pid(), SIGTERM);
        child_.wait(30s);
    }
    Prometheus(const Prometheus&) = delete;
    Prometheus& operator=(const Prometheus&) = delete;

    // The scraped value of the series `query` selects; NaN until there is one.
    double value(const std::string& query) const {
        const Json reply = devsite_test::get("http://127.0.0.1:" + std::to_string(port_) +
                                             "/api/v1/query?query=" + devsite_test::encode(query))
                               .json();
        const Json result = reply.is_object() ? reply["data"]["result"] : Json();
        if (!result.is_array() || result.empty()) return NAN;
        return std::stod(result[0]["value"][1].get<std::string>());
    }
    std::string log() const { return slurp(dir_ + "/err"); }

private:
    std::string dir_;
    int port_;
    test::ChildProcess child_;
};

// The agent's figures as Prometheus reads them: served on loopback, checked by promtool,
// scraped by a real server, and kept in a file for a textfile collector.
TEST(AgentMetrics, ALastResultReachesPrometheus) {
    AgentSite site;
    const std::string home = fresh_home();
    const std::string file = home + "/agent.prom";
    AgentProcess agent(site, {.args = {"--metrics", "127.0.0.1:0", "--metrics-file", file},
                              .home = home,
                              .api_key = site.api_key()});
    const long long id = registered_agent(site);
    const std::string address = metrics_address(agent);
    ASSERT_FALSE(address.empty()) << agent.log();
    const std::string page_url = "http://" + address + "/metrics";

    const long long test = site.queue(
        id, "speedtest",
        {{"server_url", test::TestServer::instance().base()}, {"seconds", 4}, {"threads", 4}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, test); }, 40s)) << agent.log();
    const Json result = site.command(id, test)["result"];
    ASSERT_TRUE(result.contains("dl")) << site.command(id, test).dump();

    const devsite_test::Reply page = devsite_test::get(page_url);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/plain; version=0.0.4; charset=utf-8");
    const std::string body = page.body;
    EXPECT_DOUBLE_EQ(sample_value(body, "miravel_download_mbps"), result["dl"].get<double>());
    EXPECT_DOUBLE_EQ(sample_value(body, "miravel_upload_mbps"), result["ul"].get<double>());
    EXPECT_DOUBLE_EQ(sample_value(body, "miravel_ping_seconds"),
                     result["ping"].get<double>() / 1000);
    EXPECT_DOUBLE_EQ(sample_value(body, "miravel_last_result_timestamp_seconds"),
                     result["timestamp"].get<double>());
    EXPECT_EQ(sample_value(body, "miravel_runs_total{outcome=\"done\"}"), 1.0) << body;
    EXPECT_GT(sample_value(body, "miravel_data_used_bytes_total"), 1e6) << body;
    EXPECT_NE(
        body.find("miravel_download_mbps{server=\"" + result["server"].get<std::string>() + "\"}"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find("miravel_agent_info{version=\""), std::string::npos) << body;

    const std::string saved = home + "/scraped.prom";
    std::ofstream(saved) << body;
    std::string said;
    EXPECT_EQ(run_program(system_program("promtool"), {"check", "metrics"}, saved, said), 0)
        << said << body;
    EXPECT_TRUE(wait_for([&] { return slurp(file) == devsite_test::get(page_url).body; }))
        << slurp(file);

    for (const char* path : {"/", "/metrics/x", "/metricsx", "/favicon.ico"})
        EXPECT_EQ(devsite_test::get("http://" + address + path).status, 404) << path;
    EXPECT_EQ(devsite_test::post("http://" + address + "/metrics", "x").status, 404);

    const Prometheus prometheus(address);
    EXPECT_TRUE(
        wait_for([&] { return !std::isnan(prometheus.value("miravel_download_mbps")); }, 30s))
        << prometheus.log();
    EXPECT_DOUBLE_EQ(prometheus.value("miravel_download_mbps"), result["dl"].get<double>());
    EXPECT_DOUBLE_EQ(prometheus.value("miravel_upload_mbps"), result["ul"].get<double>());
    EXPECT_EQ(prometheus.value("up{job=\"agent\"}"), 1.0);
    EXPECT_EQ(agent.stop(), 0) << agent.log();
}

// Clients that connect and never speak hold neither the agent nor other scrapers for long:
// past the cap they are turned away at once, the rest are cut off at a deadline, and a stop
// ends the agent as quickly as ever.
TEST(AgentMetrics, SilentClientsAreCutOffAndHoldNoStopUp) {
    AgentSite site;
    AgentProcess agent(site, {.args = {"--metrics", ":0"}, .api_key = site.api_key()});
    const long long id = registered_agent(site);
    const std::string address = metrics_address(agent);
    ASSERT_FALSE(address.empty()) << agent.log();
    EXPECT_TRUE(address.starts_with("127.0.0.1:")) << address;

    std::vector<int> silent;
    for (int i = 0; i < 12; ++i) silent.push_back(idle_connection(address));
    std::this_thread::sleep_for(300ms);
    int turned_away = 0;
    for (const int fd : silent) turned_away += closed_by_peer(fd, 50ms) ? 1 : 0;
    EXPECT_GE(turned_away, 4);
    // The loop goes on meanwhile.
    const long long ping =
        site.queue(id, "ping", {{"server_url", test::TestServer::instance().base()}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, ping); })) << agent.log();
    // Within the deadline every silent client is gone, and a scraper is served again.
    for (const int fd : silent) EXPECT_TRUE(closed_by_peer(fd, 5s));
    EXPECT_EQ(devsite_test::get("http://" + address + "/metrics").status, 200);
    for (const int fd : silent) close(fd);

    for (int i = 0; i < 8; ++i) silent[i] = idle_connection(address);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(agent.stop(), 0) << agent.log();
    EXPECT_LE(std::chrono::steady_clock::now() - sent, 1s);
    for (int i = 0; i < 8; ++i) close(silent[i]);
}

TEST(AgentMetrics, AnAddressItCannotTakeIsRefused) {
    AgentSite site;
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size);
    listen(taken, 1);
    const std::string port = std::to_string(ntohs(address.sin_port));

    AgentProcess agent(site,
                       {.args = {"--metrics", "127.0.0.1:" + port}, .api_key = site.api_key()});
    EXPECT_EQ(agent.wait(), 1) << agent.log();
    EXPECT_NE(agent.log().find("метрики не запущены: адрес 127.0.0.1:" + port + " недоступен"),
              std::string::npos)
        << agent.log();
    EXPECT_TRUE(site.agents().empty());
    close(taken);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A budget of 1 MB: the first speed test runs (nothing tells yet what one takes) and uses it up;
// later ones are refused, after a restart too, while pings still run.
TEST(AgentRun, ADataBudgetRefusesSpeedTestsPastItAcrossRestarts) {
    AgentSite site;
    const std::string home = fresh_home();
    const Json params = {
        {"server_url", test::TestServer::instance().base()}, {"seconds", 4}, {"threads", 4}};
    const std::string refusal = "превышен лимит трафика: использовано ";
    {
        AgentProcess agent(site, {.args = {"--data-budget", "1MB", "--metrics", ":0"},
                                  .home = home,
                                  .api_key = site.api_key()});
        const long long id = registered_agent(site);
        const long long first = site.queue(id, "speedtest", params);
        ASSERT_TRUE(wait_for([&] { return site.settled(id, first); }, 40s)) << agent.log();
        EXPECT_EQ(site.command(id, first)["status"], "done");
        const long long second = site.queue(id, "speedtest", params);
        const long long ping = site.queue(id, "ping", params);
        ASSERT_TRUE(wait_for([&] { return site.settled(id, ping); })) << agent.log();
        const Json refused = site.command(id, second);
        EXPECT_EQ(statuses(refused), std::vector<std::string>{"failed"}) << refused.dump();
        const std::string error = refused.value("error", "");
        EXPECT_TRUE(error.starts_with(refusal) && error.ends_with(" из 1.0 МБ")) << error;
        EXPECT_EQ(site.command(id, ping)["status"], "done");

        const std::string page =
            devsite_test::get("http://" + metrics_address(agent) + "/metrics").body;
        EXPECT_EQ(sample_value(page, "miravel_data_budget_bytes"), 1048576.0) << page;
        EXPECT_GT(sample_value(page, "miravel_data_budget_used_bytes"), 1048576.0) << page;
        EXPECT_EQ(sample_value(page, "miravel_runs_total{outcome=\"refused\"}"), 1.0) << page;
        EXPECT_EQ(agent.stop(), 0);
        const std::string log = agent.log();
        EXPECT_EQ(
            occurrences(log, "команда " + std::to_string(second) + " не выполнена: " + refusal), 1u)
            << log;
        const std::size_t said = log.rfind('\n', log.find(refusal)) + 1;
        std::cout << "budget refusal: " << log.substr(said, log.find('\n', said) - said) << "\n";
    }
    // The month's usage outlives the agent; the schedule's refusals are said once.
    AgentProcess again(site, {.args = {"--data-budget", "1MB", "--every", "5m"},
                              .home = home,
                              .api_key = site.api_key(),
                              .pace = 600});
    ASSERT_TRUE(wait_for([&] { return !site.agent(2).is_null(); })) << again.log();
    const long long id = site.agent(2)["id"].get<long long>();
    const long long third = site.queue(id, "speedtest", params);
    ASSERT_TRUE(wait_for([&] { return site.settled(id, third); })) << again.log();
    EXPECT_TRUE(site.command(id, third).value("error", "").starts_with(refusal));
    std::this_thread::sleep_for(2s);  // four intervals of the schedule
    EXPECT_EQ(again.stop(), 0);
    EXPECT_EQ(occurrences(again.log(), "замеры по расписанию не выполняются: " + refusal), 1u)
        << again.log();
    EXPECT_EQ(occurrences(again.log(), "замер по расписанию начат"), 0u) << again.log();
}

// Downloads from nginx over loopback, one after another, until it goes: traffic on the line that
// is none of the agent's.
class BackgroundDownload {
public:
    BackgroundDownload()
        : worker_([](std::stop_token stop) {
              while (!stop.stop_requested()) fetch(stop);
          }) {}

private:
    static void fetch(std::stop_token& stop) {
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        const std::string url = test::TestServer::instance().base() + "/garbage.php";
        const std::string ca = test::TestServer::instance().certs_dir() + "/ca.pem";
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, stopped);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &stop);
        curl_easy_perform(curl.get());
    }
    static std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
        return size * count;
    }
    static int stopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
    }

    std::jthread worker_;
};

// The JSON log's entries whose event starts with `said`.
std::vector<Json> entries_saying(const std::string& log, const std::string& said) {
    std::vector<Json> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const Json entry = Json::parse(line, nullptr, false);
        if (entry.is_object() && entry.value("event", "").starts_with(said)) found.push_back(entry);
    }
    return found;
}

const char* const POSTPONED = "замер по расписанию отложен";
const char* const LINE_FREE = "линия свободна: ";
const char* const SCHEDULED_START = "замер по расписанию начат";

// A download on loopback the whole time: the first scheduled test runs (there is no last speed
// to compare with), the next one is postponed three times, five minutes of the agent's apart,
// and runs after the third; a command meanwhile runs at once.
TEST(AgentRun, ABusyLinePostponesScheduledTestsButNotCommands) {
    AgentSite site;
    const BackgroundDownload load;
    AgentProcess agent(site, {.args = {"--every", "5m", "--skip-when-busy", "5", "--busy-interface",
                                       "lo", "--log-format", "json"},
                              .home = home_with_short_runs(),
                              .api_key = site.api_key(),
                              .pace = 600});
    const long long id = registered_agent(site);
    ASSERT_TRUE(wait_for([&] { return !entries_saying(agent.log(), POSTPONED).empty(); }, 40s))
        << agent.log();
    const long long command = site.queue(
        id, "speedtest",
        {{"server_url", test::TestServer::instance().base()}, {"seconds", 4}, {"threads", 4}});
    ASSERT_TRUE(wait_for([&] { return site.settled(id, command); }, 40s)) << agent.log();
    EXPECT_EQ(site.command(id, command)["status"], "done") << agent.log();
    // The first scheduled test, the command, and the scheduled test held back.
    ASSERT_TRUE(wait_for([&] { return site.agent()["reports"].size() >= 3; }, 60s)) << agent.log();
    EXPECT_EQ(agent.stop(), 0);

    const std::string log = agent.log();
    const std::vector<Json> postponed = entries_saying(log, POSTPONED);
    ASSERT_EQ(postponed.size(), 3u) << log;
    for (std::size_t i = 0; i < postponed.size(); ++i) {
        const Json& fields = postponed[i]["fields"];
        EXPECT_EQ(fields["postponement"], i + 1) << fields.dump();
        EXPECT_EQ(fields["busy_direction"], "download") << fields.dump();
        EXPECT_EQ(fields["interface"], "lo") << fields.dump();
        EXPECT_EQ(fields["percent"], 5) << fields.dump();
        EXPECT_EQ(fields["retry_in_s"], 300.0) << fields.dump();
        EXPECT_GT(fields.value("received_mbps", 0.0), fields.value("download_threshold_mbps", 0.0))
            << fields.dump();
        EXPECT_GT(fields.value("download_threshold_mbps", 0.0), 0.0) << fields.dump();
        EXPECT_TRUE(postponed[i]["event"].get<std::string>().find(
                        std::to_string(i + 1) + " из 3): линия занята — скачивание ") !=
                    std::string::npos)
            << postponed[i].dump();
    }
    std::cout << "busy line: " << postponed[0]["event"].get<std::string>() << "\n";
    // After the third the test runs, and the log says why.
    const std::size_t given_up = log.find(
        "линия занята 3 проверки подряд: замер по расписанию "
        "больше не откладывается");
    ASSERT_NE(given_up, std::string::npos) << log;
    EXPECT_GT(given_up, log.find("(3 из 3)"));
    EXPECT_NE(log.find(SCHEDULED_START, given_up), std::string::npos) << log;
    EXPECT_EQ(log.find(LINE_FREE), std::string::npos) << log;
    // The first scheduled test had no speeds to compare with.
    EXPECT_LT(log.find(SCHEDULED_START), log.find(POSTPONED)) << log;
}

// Without traffic of others, the scheduled test after the first one is checked and runs at
// once, on every interface but loopback (where the agent measures nginx itself).
TEST(AgentRun, AnIdleLineHoldsNoScheduledTestBack) {
    AgentSite site;
    AgentProcess agent(site, {.args = {"--every", "5m", "--skip-when-busy", "50"},
                              .home = home_with_short_runs(),
                              .api_key = site.api_key(),
                              .pace = 600});
    registered_agent(site);
    ASSERT_TRUE(wait_for([&] { return occurrences(agent.log(), SCHEDULED_START) >= 2; }, 40s))
        << agent.log();
    EXPECT_EQ(agent.stop(), 0);
    const std::string log = agent.log();
    const std::size_t free = log.find(LINE_FREE);
    ASSERT_NE(free, std::string::npos) << log;
    EXPECT_GT(free, log.find(SCHEDULED_START)) << log;
    EXPECT_LT(free, log.find(SCHEDULED_START, log.find(SCHEDULED_START) + 1)) << log;
    EXPECT_EQ(log.find("отложен"), std::string::npos) << log;
    const std::size_t said = log.rfind('\n', free) + 1;
    std::cout << "idle line: " << log.substr(said, log.find('\n', said) - said) << "\n";
}

}  // namespace
}  // namespace mrv
