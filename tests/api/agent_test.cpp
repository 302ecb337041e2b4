// The monitoring agent's operations.

#include "api/client_fixture.h"
#include "util/version.h"

namespace mrv::test {
namespace {

constexpr const char* CLI_API = "/cli_monitor_api.php";

class AgentTest : public ClientTest {
protected:
    // Both methods lead to the same handler because polling is a GET while the other operations
    // post; the action in the query, not the method, picks the reply.
    void SetUp() override {
        site.route("POST", CLI_API, [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
        });
        site.route("GET", CLI_API, [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
        });
    }
    // Looks the reply up when the request arrives, so a test can change an entry between two
    // calls. An action with no entry gets a 404 with an error, which makes a wrong action name
    // show up as a failed call.
    void answer(const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.get_param_value("action");
        const auto it = replies.find(action);
        if (it == replies.end()) return reply_json(res, 404, R"({"error":"no action"})");
        res.status = it->second.first;
        res.set_content(it->second.second, "application/json");
    }
    // Parses without exceptions: a malformed body gives a discarded value that fails the
    // comparison instead of throwing. At least one request must have been made, since back() on an
    // empty list is undefined.
    Json last_body() { return Json::parse(site.seen().back().body, nullptr, false); }

    // Action name to status and body.
    std::map<std::string, std::pair<int, std::string>> replies;
};

TEST_F(AgentTest, AnUnboundAgentSendsNothing) {
    // With an empty token each operation has its own neutral result: an empty array, nullopt, or
    // status 0 with an error object. Status 0 cannot be mistaken for a reply, as no HTTP status
    // has that value.
    config->update({{"agent_token", ""}});
    EXPECT_EQ(client.agent_poll(), Json::array());
    EXPECT_EQ(client.agent_heartbeat(Json{{"cpu", 1}}), std::nullopt);
    const auto [status, object] = client.agent_report_result(Json{{"x", 1}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object, Json({{"error", "agent token missing"}}));
    client.agent_command_status(1, "done");
    EXPECT_TRUE(site.seen().empty());
}

TEST_F(AgentTest, AgentCallsCarryTheAgentTokenAndNoBearerToken) {
    config->update({{"agent_token", "agent-1"}, {"jwt", "access-1"}});
    replies["poll-commands"] = {200, R"({"commands":[{"id":5,"type":"speedtest"}]})"};
    replies["heartbeat"] = {200, R"({"ok":true,"interval":60})"};
    // A body that is valid JSON but not an object is reduced to an empty object, while its status,
    // 201, is still passed on.
    replies["report-result"] = {201, R"(["not an object"])"};

    EXPECT_EQ(client.agent_poll(), Json::parse(R"([{"id":5,"type":"speedtest"}])"));
    EXPECT_EQ(client.agent_heartbeat(Json{{"cpu", 3}}),
              Json::parse(R"({"ok":true,"interval":60})"));
    EXPECT_EQ(last_body(), Json({{"cpu", 3}}));
    const auto [status, object] = client.agent_report_result(Json::object());
    EXPECT_EQ(status, 201);
    EXPECT_EQ(object, Json::object());
    EXPECT_EQ(last_body(), Json::object());

    const auto seen = site.seen();
    ASSERT_EQ(seen.size(), 3u);
    // The requests are recorded in call order, so index 0 is the poll, 1 the heartbeat and 2 the
    // result report.
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/cli_monitor_api.php?action=poll-commands");
    EXPECT_EQ(seen[1].target, "/cli_monitor_api.php?action=heartbeat");
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("X-AGENT-TOKEN"), "agent-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), USER_AGENT);
        // A jwt is stored above, so this shows that it is held back and not merely missing.
        EXPECT_FALSE(request.has("Authorization"));
    }

    // A command list is taken only from a successful reply: the 500 carries command 6, yet the
    // poll returns an empty array, so nothing from a failed answer gets executed.
    replies["poll-commands"] = {500, R"({"commands":[{"id":6}]})"};
    replies["heartbeat"] = {401, R"({"error":"unknown agent"})"};
    EXPECT_EQ(client.agent_poll(), Json::array());
    EXPECT_EQ(client.agent_heartbeat(Json::object()), std::nullopt);
    // A 200 without "commands" also means there is nothing to do.
    replies["poll-commands"] = {200, R"({"status":"idle"})"};
    EXPECT_EQ(client.agent_poll(), Json::array());
    // The 401 on the heartbeat concerns the agent token, so it must not start a refresh of the
    // account's session, even though a jwt is stored.
    EXPECT_TRUE(site.seen("/api/mobile/auth/refresh").empty());
}

TEST_F(AgentTest, CommandStatusSendsOnlyWhatIsGiven) {
    config->update({{"agent_token", "agent-1"}});
    replies["command-status"] = {200, "{}"};
    // The text is longer than the limit on purpose: of 800 characters the first 500 are sent.
    const std::string long_error(800, 'e');
    client.agent_command_status(9, "failed", long_error, Json{{"dl", 1}});
    EXPECT_EQ(last_body(), Json({{"command_id", 9},
                                 {"status", "failed"},
                                 {"error", long_error.substr(0, 500)},
                                 {"result", {{"dl", 1}}}}));
    // An empty error and an empty result object are left out of the body altogether. The command
    // id is passed through with its own JSON type, so 9 stays a number, "c-7" a text and nullptr a
    // null that is still sent.
    client.agent_command_status("c-7", "done", "", Json::object());
    EXPECT_EQ(last_body(), Json({{"command_id", "c-7"}, {"status", "done"}}));
    client.agent_command_status(nullptr, "running");
    EXPECT_EQ(last_body(), Json({{"command_id", nullptr}, {"status", "running"}}));
}

TEST_F(AgentTest, RegisteringWithAKeyBindsTheAgent) {
    replies["register"] = {403, ""};
    EXPECT_EQ(client.register_with_key("key-1", "host-a", "Linux 6.1", "2.1.0"),
              (AccountOutcome{false, "HTTP 403"}));
    replies["register"] = {400, R"({"error":"неизвестный ключ"})"};
    EXPECT_EQ(client.register_with_key("key-1", "host-a", "Linux 6.1", "2.1.0"),
              (AccountOutcome{false, "неизвестный ключ"}));
    // A 200 that is not JSON counts as a failed registration.
    replies["register"] = {200, "<html>"};
    EXPECT_FALSE(client.register_with_key("key-1", "host-a", "Linux 6.1", "2.1.0").ok);
    // A success without a token binds nothing: the agent could not make a single call with it.
    replies["register"] = {200, R"({"success":true,"agent_id":42})"};
    EXPECT_EQ(client.register_with_key("key-1", "host-a", "Linux 6.1", "2.1.0"),
              (AccountOutcome{false, "сайт не выдал токен агента"}));
    // None of the four failed attempts above may leave a key or token behind, so a half-finished
    // binding cannot be stored.
    EXPECT_EQ(stored("agent_token"), "");
    EXPECT_EQ(stored("api_key"), "");

    replies["register"] = {200, R"({"success":true,"agent_token":"agent-9","agent_id":42})"};
    EXPECT_EQ(client.register_with_key("key-1", "host-a", "Linux 6.1", "2.1.0"),
              (AccountOutcome{true, ""}));
    EXPECT_EQ(stored("api_key"), "key-1");
    EXPECT_EQ(stored("agent_token"), "agent-9");
    // The numeric id 42 from the reply is stored as text.
    EXPECT_EQ(stored("agent_id"), "42");
    // Repeated only for its request: the token saved by the previous call should now be sent
    // along.
    client.register_with_key("key-1", "host-a", "Linux 6.1", "2.1.0");

    const auto seen = site.seen();
    // Four failures, the first success and the repeat make six requests, so index 4 is the
    // success, sent with no token stored, and index 5 is the repeat, sent with "agent-9".
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.target, "/cli_monitor_api.php?action=register");
        EXPECT_EQ(request.header("X-API-KEY"), "key-1");
        // Holds for the repeat too: the stored token travels in the body as existing_token, and
        // the key alone authorises the call.
        EXPECT_FALSE(request.has("X-AGENT-TOKEN"));
    }
    // The first registration asks for a new agent, a repeated one re-binds the same.
    EXPECT_EQ(Json::parse(seen[4].body), Json({{"hostname", "host-a"},
                                               {"os_info", "Linux 6.1"},
                                               {"version", "2.1.0"},
                                               {"existing_token", nullptr}}));
    EXPECT_EQ(Json::parse(seen[5].body)["existing_token"], "agent-9");
}

TEST_F(AgentTest, RegisteringThroughTheAccountKeepsWhatTheReplyLacks) {
    config->update({{"api_key", "stored-key"}, {"jwt", "access-1"}});
    // This reply has no api_key, so the stored one has to survive. The handler captures the string
    // by reference, which lets the assignments further down change what the site answers.
    std::string reply = R"({"success":true,"agent_token":"agent-3","agent_id":"a3",
                             "user":{"name":"Ольга","email":"o@site.ru"}})";
    site.route(
        "POST", "/api/mobile/agent/register",
        [&reply](const httplib::Request&, httplib::Response& res) { reply_json(res, 200, reply); });
    const auto [ok, object] = client.agent_register("host-b", "Linux", "2.1.0");
    EXPECT_TRUE(ok);
    EXPECT_EQ(object["agent_id"], "a3");
    EXPECT_EQ(stored("api_key"), "stored-key");
    EXPECT_EQ(stored("agent_token"), "agent-3");
    EXPECT_EQ(stored("agent_id"), "a3");
    EXPECT_EQ(stored("registered_version"), "2.1.0");
    EXPECT_EQ(stored("user_name"), "Ольга");
    EXPECT_EQ(stored("user_email"), "o@site.ru");

    // Both replies below offer the key "other" but fail, one by success being false and the other
    // by lacking a token. Neither may overwrite the key, the token or the registered version from
    // the first call.
    reply = R"({"success":false,"error":"лимит агентов","api_key":"other"})";
    EXPECT_FALSE(client.agent_register("host-b", "Linux", "2.2.0").ok);
    reply = R"({"success":true,"agent_id":"a4","api_key":"other"})";
    EXPECT_EQ(client.agent_register("host-b", "Linux", "2.2.0").reply,
              Json({{"error", "сайт не выдал токен агента"}}));
    EXPECT_EQ(stored("agent_token"), "agent-3");
    EXPECT_EQ(stored("registered_version"), "2.1.0");
    EXPECT_EQ(stored("api_key"), "stored-key");

    const auto seen = site.seen("/api/mobile/agent/register");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(Json::parse(seen[0].body), Json({{"hostname", "host-b"},
                                               {"os_info", "Linux"},
                                               {"version", "2.1.0"},
                                               {"existing_agent_token", nullptr}}));
    // The second request already carries the token that the first one stored.
    EXPECT_EQ(Json::parse(seen[1].body)["existing_agent_token"], "agent-3");
}

}  // namespace
}  // namespace mrv::test
