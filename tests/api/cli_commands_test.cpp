// miravel-cli's site commands, run as a program against a scripted site.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "api/client_fixture.h"
#include "site/server_json.h"
#include "support/child_process.h"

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

class CliSiteTest : public ClientTest {
protected:
    // Runs miravel-cli with the fixture's data folder, talking to `site_url`.
    Outcome run(const std::vector<std::string>& args, const std::string& site_url) {
        const ChildRun cli{
            .program = MRV_CLI_PATH,
            .args = args,
            .env = {{"MIRAVEL_SITE_URL", site_url}, {"MIRAVEL_API_KEY", std::nullopt}},
            .out_path = (home.path() / "out").string(),
            .err_path = (home.path() / "err").string()};
        const int status = ChildProcess(cli).wait();
        return {status, slurp(cli.out_path), slurp(cli.err_path)};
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

}  // namespace
}  // namespace mrv::test
