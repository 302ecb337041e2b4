// miravel-cli's site commands, run as a program against a scripted site.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "api/client_fixture.h"
#include "site/server_json.h"
#include "support/child_process.h"
#include "util/utf8.h"

namespace mrv::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using namespace std::chrono_literals;

// Waits up to `bound` for `ready`; whether it came.
bool wait_for(const std::function<bool()>& ready, std::chrono::seconds bound = 20s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// The exit status that says the system gave mrv_with_host_name no namespace to rename in.
constexpr int NO_NAMESPACE = 77;

class CliSiteTest : public ClientTest {
protected:
    // The agent's API takes every registration (as agent 5) and every report.
    void accept_agent_calls() {
        site.route("POST", "/cli_monitor_api.php",
                   [](const httplib::Request& req, httplib::Response& res) {
                       if (req.get_param_value("action") == "register")
                           reply_json(res, 200,
                                      R"({"success":true,"agent_token":"agent-5","agent_id":5})");
                       else
                           reply_json(res, 200, R"({"success":true})");
                   });
    }
    // miravel-cli with the fixture's data folder, talking to `site_url`.
    ChildRun cli(const std::vector<std::string>& args, const std::string& site_url) {
        return {.program = MRV_CLI_PATH,
                .args = args,
                .env = {{"MIRAVEL_SITE_URL", site_url}, {"MIRAVEL_API_KEY", std::nullopt}},
                .out_path = (home.path() / "out").string(),
                .err_path = (home.path() / "err").string()};
    }
    // The same on a computer named `host`.
    static ChildRun on_host(const std::string& host, ChildRun run) {
        run.args.insert(run.args.begin(), {host, run.program});
        run.program = MRV_WITH_HOST_NAME_PATH;
        return run;
    }
    Outcome outcome_of(const ChildRun& run) {
        const int status = ChildProcess(run).wait();
        return {status, slurp(run.out_path), slurp(run.err_path)};
    }
    Outcome run(const std::vector<std::string>& args, const std::string& site_url) {
        return outcome_of(cli(args, site_url));
    }
    // `agent run` until `done` holds, then stopped as systemd stops it.
    Outcome agent_run_until(const ChildRun& run, const std::function<bool()>& done) {
        ChildProcess agent(run);
        EXPECT_TRUE(wait_for(done)) << slurp(run.err_path);
        kill(agent.pid(), SIGTERM);
        const int status = agent.wait();
        return {status, slurp(run.out_path), slurp(run.err_path)};
    }
    // The settings as the program left them on disk and in the (memory-less) keyring.
    Config reload() { return Config("MiravelPC"); }

    // Static: the site's handler threads read it, and they end after the fixture's own members.
    static constexpr const char* catalogue = R"({"servers":[
        {"id":1,"name":"Москва","server_url":"msk.example:8443","sponsor_name":"Ростелеком"},
        {"id":"b","name":"Казань","host":"http://kzn.example"}]})";
};

TEST_F(CliSiteTest, ListPrintsTheCatalogue) {
    site.route("GET", "/api/mobile/servers",
               [this](const httplib::Request&, httplib::Response& res) {
                   reply_json(res, 200, catalogue);
               });
    const Outcome text = run({"--list"}, site.base());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "1\tМосква\tРостелеком\thttps://msk.example:8443\n"
              "b\tКазань\t\thttps://kzn.example\n");

    const Outcome json = run({"--list", "--json"}, site.base());
    EXPECT_EQ(json.status, 0) << json.err;
    const Json records = Json::parse(json.out, nullptr, false);
    ASSERT_TRUE(records.is_array()) << json.out;
    EXPECT_EQ(records, to_json(normalize_servers(Json::parse(catalogue)["servers"])));
}

// The site's texts reach a terminal: a control character in one must neither act there (an escape
// sequence retitles the terminal) nor break the table. --json keeps them, escaped as JSON does.
TEST_F(CliSiteTest, ListShowsTheSiteTextsPrintable) {
    site.route("GET", "/api/mobile/servers", [](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, R"({"servers":[{"id":1,"name":"\u001b]0;pwned\u0007Москва\tx",
            "server_url":"msk.example","sponsor_name":"a\nb\u009b31m"}]})");
    });
    const Outcome text = run({"--list"}, site.base());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "1\t\uFFFD]0;pwned\uFFFDМосква x\ta b\uFFFD31m\thttps://msk.example\n");

    const Outcome json = run({"--list", "--json"}, site.base());
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("name":"\u001b]0;pwned\u0007Москва\tx")"), std::string::npos)
        << json.out;
}

TEST_F(CliSiteTest, AnEmptyCatalogueFailsTheListAndTheRun) {
    // Neither the primary route nor the fallback has servers.
    const Outcome list = run({"--list"}, site.base());
    EXPECT_EQ(list.status, 1);
    EXPECT_TRUE(list.out.empty());
    // A run without --server asks the site for its catalogue before it gives up.
    const Outcome measure = run({"--seconds", "4"}, site.base());
    EXPECT_EQ(measure.status, 1);
    EXPECT_NE(measure.err.find("Нет доступных серверов"), std::string::npos) << measure.err;
    EXPECT_EQ(site.seen("/api/mobile/servers").size(), 2u);
    EXPECT_EQ(site.seen("/api.php").size(), 2u);
}

// --threads belongs to one run: a save during that run (here the token refresh of the catalogue
// request) must not write it to the settings file.
TEST_F(CliSiteTest, ARunOnlyConnectionCountNeverReachesTheSettingsFile) {
    Json file = Json::parse(slurp(config->path().string()));
    file["jwt"] = "old-access";
    file["refresh_token"] = "refresh-1";
    std::ofstream(config->path()) << file.dump();
    site.route("GET", "/api/mobile/servers",
               [](const httplib::Request& req, httplib::Response& res) {
                   if (req.get_header_value("Authorization") == "Bearer new-access")
                       reply_json(res, 200, R"({"servers":[]})");
                   else
                       reply_json(res, 401, R"({"error":"token expired"})");
               });
    site.route("POST", "/api/mobile/auth/refresh",
               [](const httplib::Request&, httplib::Response& res) {
                   reply_json(res, 200, R"({"token":"new-access","refresh_token":"refresh-2"})");
               });

    const Outcome outcome = run({"--seconds", "4", "--threads", "4"}, site.base());
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    ASSERT_EQ(site.seen("/api/mobile/auth/refresh").size(), 1u);
    const Json saved = Json::parse(slurp(config->path().string()));
    EXPECT_EQ(saved["threads"], 32) << saved;
}

TEST_F(CliSiteTest, ASiteAddressThatIsNotHttpsIsRefusedAtStart) {
    for (const std::string& bad : {"http://" + site.base().substr(8), std::string("not a url")}) {
        const Outcome outcome = run({"--list"}, bad);
        EXPECT_EQ(outcome.status, 2) << bad;
        EXPECT_NE(outcome.err.find("MIRAVEL_SITE_URL"), std::string::npos) << outcome.err;
    }
    EXPECT_TRUE(site.seen().empty());
}

TEST_F(CliSiteTest, AgentCommandsRegisterThenReportAndPoll) {
    const Outcome unbound = run({"agent", "poll"}, site.base());
    EXPECT_EQ(unbound.status, 1);
    EXPECT_NE(unbound.err.find("agent register"), std::string::npos) << unbound.err;

    site.route(
        "POST", "/cli_monitor_api.php", [](const httplib::Request& req, httplib::Response& res) {
            const std::string action = req.get_param_value("action");
            if (action == "register" && req.get_header_value("X-API-KEY") == "key-123")
                reply_json(res, 200, R"({"success":true,"agent_token":"agent-5","agent_id":5})");
            else if (action == "heartbeat" && req.get_header_value("X-AGENT-TOKEN") == "agent-5")
                reply_json(res, 200, R"({"ok":true})");
            else
                reply_json(res, 403, R"({"error":"доступ запрещён"})");
        });
    site.route("GET", "/cli_monitor_api.php",
               [](const httplib::Request& req, httplib::Response& res) {
                   if (req.get_header_value("X-AGENT-TOKEN") == "agent-5")
                       reply_json(res, 200, R"({"commands":[{"id":1,"type":"speedtest"}]})");
                   else
                       reply_json(res, 403, "{}");
               });

    const Outcome refused = run({"agent", "register", "--api-key", "wrong-key"}, site.base());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("доступ запрещён"), std::string::npos) << refused.err;

    const Outcome registered = run({"agent", "register", "--api-key", "key-123"}, site.base());
    EXPECT_EQ(registered.status, 0) << registered.err;
    EXPECT_NE(registered.out.find("5"), std::string::npos) << registered.out;
    const Json body = Json::parse(site.seen().back().body);
    EXPECT_FALSE(body.value("hostname", std::string()).empty());
    EXPECT_EQ(body["existing_token"], nullptr);

    const Outcome heartbeat = run({"agent", "heartbeat"}, site.base());
    EXPECT_EQ(heartbeat.status, 0) << heartbeat.err;
    EXPECT_EQ(Json::parse(heartbeat.out), Json({{"ok", true}}));

    const Outcome poll = run({"agent", "poll"}, site.base());
    EXPECT_EQ(poll.status, 0) << poll.err;
    EXPECT_EQ(Json::parse(poll.out), Json::parse(R"([{"id":1,"type":"speedtest"}])"));
}

// An agent registered by an older version kept its token in the window's store; the agent's own
// store takes it over on the first run, and the window keeps only the API key.
TEST_F(CliSiteTest, AgentTokenInTheDesktopStoreMovesOverOnce) {
    {
        auto desktop = std::make_shared<Config>("MiravelPC");
        Settings(desktop).set_agent_binding(
            {.api_key = "key-123", .agent_token = "agent-5", .agent_id = "5"});
        ASSERT_TRUE(desktop->flush_credentials()) << "this test needs a keyring";
    }
    site.route("POST", "/cli_monitor_api.php",
               [](const httplib::Request& req, httplib::Response& res) {
                   const bool known = req.get_header_value("X-AGENT-TOKEN") == "agent-5";
                   reply_json(res, known ? 200 : 401, known ? R"({"ok":true})" : "{}");
               });

    const Outcome first = run({"agent", "heartbeat"}, site.base());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("перенесена"), std::string::npos) << first.err;
    EXPECT_EQ(Settings(std::make_shared<Config>("MiravelAgent")).agent_token(), "agent-5");
    const Settings desktop(std::make_shared<Config>("MiravelPC"));
    EXPECT_EQ(desktop.agent_token(), "");
    EXPECT_EQ(desktop.api_key(), "key-123");

    const Outcome second = run({"agent", "heartbeat"}, site.base());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("перенесена"), std::string::npos) << second.err;
}

// A token the site no longer knows, and no key to register again with: the agent cannot go on.
TEST_F(CliSiteTest, AgentRunStopsWhenItsTokenIsRefusedWithoutAKey) {
    {
        auto agent = std::make_shared<Config>("MiravelAgent");
        Settings(agent).set_agent_binding(
            {.api_key = "", .agent_token = "agent-old", .agent_id = "3"});
        ASSERT_TRUE(agent->flush_credentials()) << "this test needs a keyring";
    }
    for (const char* method : {"GET", "POST"})
        site.route(method, "/cli_monitor_api.php",
                   [](const httplib::Request&, httplib::Response& res) {
                       reply_json(res, 401, R"({"error":"Invalid agent token"})");
                   });
    const Outcome run_out = run({"agent", "run"}, site.base());
    EXPECT_EQ(run_out.status, 1) << run_out.err;
    EXPECT_NE(run_out.err.find("ключа API нет"), std::string::npos) << run_out.err;
    EXPECT_EQ(run_out.err.find("agent-old"), std::string::npos) << run_out.err;
}

// What the site sends goes into the agent's log: an id of 100 kB is cut short there, and a line
// break or an escape sequence in a command's name neither splits an entry nor reaches the
// terminal the log is read on.
TEST_F(CliSiteTest, TheAgentLogKeepsEachSiteTextOnOneShortLine) {
    accept_agent_calls();
    site.route("GET", "/cli_monitor_api.php", [](const httplib::Request&, httplib::Response& res) {
        const Json command = {{"id", std::string(100'000, '7')},
                              {"command", "reboot\x1b]0;pwned\x07\nfake entry"}};
        reply_json(res, 200, Json{{"commands", Json::array({command})}}.dump());
    });
    const ChildRun agent = cli({"agent", "run", "--api-key", "key-123"}, site.base());
    const Outcome ran = agent_run_until(agent, [&] {
        return slurp(agent.err_path).find("неизвестная команда") != std::string::npos;
    });
    EXPECT_EQ(ran.status, 0) << ran.err.substr(0, 2000);

    std::istringstream log(ran.err);
    int cut = 0;
    for (std::string line; std::getline(log, line);) {
        EXPECT_EQ(utf8_prefix(line, 600), line) << line.substr(0, 2000);
        EXPECT_TRUE(is_plain_text(line)) << line.substr(0, 2000);
        EXPECT_FALSE(line.starts_with("fake entry")) << ran.err.substr(0, 2000);
        cut += line.find("…[обрезано]…") != std::string::npos;
    }
    EXPECT_GE(cut, 1) << ran.err.substr(0, 2000);
}

// A computer named in Latin-1, as a system may name it: registering and running the agent send
// the name repaired, instead of aborting on it (under systemd, again and again).
TEST_F(CliSiteTest, AHostNameThatIsNotUtf8IsSentRepaired) {
    accept_agent_calls();
    site.route("GET", "/cli_monitor_api.php", [](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, R"({"commands":[]})");
    });
    const std::string latin1 = "caf\xE9";
    const Outcome registered = outcome_of(
        on_host(latin1, cli({"agent", "register", "--api-key", "key-123"}, site.base())));
    if (registered.status == NO_NAMESPACE) GTEST_SKIP() << registered.err;
    EXPECT_EQ(registered.status, 0) << registered.err;

    const auto heartbeats = [&] {
        std::vector<Json> bodies;
        for (const SeenRequest& seen : site.seen("/cli_monitor_api.php"))
            if (seen.target.find("action=heartbeat") != std::string::npos)
                bodies.push_back(Json::parse(seen.body));
        return bodies;
    };
    const Outcome ran =
        agent_run_until(on_host(latin1, cli({"agent", "run", "--api-key", "key-123"}, site.base())),
                        [&] { return !heartbeats().empty(); });
    EXPECT_EQ(ran.status, 0) << ran.err;

    std::vector<std::string> sent;
    for (const SeenRequest& seen : site.seen("/cli_monitor_api.php"))
        if (seen.target.find("action=register") != std::string::npos)
            sent.push_back(Json::parse(seen.body).value("hostname", ""));
    ASSERT_FALSE(heartbeats().empty());
    sent.push_back(heartbeats().front().value("hostname", ""));
    // The agent registers again when the first registration's token was kept in memory only.
    EXPECT_GE(sent.size(), 2u);
    for (const std::string& name : sent) EXPECT_EQ(name, "caf\uFFFD");
}

}  // namespace
}  // namespace mrv::test
