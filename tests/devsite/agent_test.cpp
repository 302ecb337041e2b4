// The monitoring agent: binding with the user's token or an API key, liveness, commands.

#include <gtest/gtest.h>

#include "support/accounts.h"

namespace devsite_test {
namespace {

// Checks how a monitoring agent is bound to an account and then talks to the site. A user's bearer
// token registers a machine and yields an agent token and an API key; the key can register further
// agents, and the agent token accompanies heartbeats, polls and reports. The user's side goes
// through /api/mobile routes, the agent's side through actions of cli_monitor_api.php. The tests
// share one site, so those that need an account sign up separate users and look only at that
// user's agents and history.
const Json MACHINE = {{"hostname", "node-7"}, {"os_info", "Debian 12"}, {"version", "2.1.0"}};

// Takes the body by value and returns the changed copy, so MACHINE stays the same for the next
// caller. A nullptr value is stored as a JSON null.
Json with(Json body, const char* key, Json value) {
    body[key] = std::move(value);
    return body;
}

class Agent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { site_ = new DevSite(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    // The action goes into the URL unencoded, which suits the plain letters and hyphens used here.
    static std::string monitor(const std::string& action) {
        return site_->url("/cli_monitor_api.php?action=" + action);
    }
    static Headers agent(const std::string& token) { return {{"X-AGENT-TOKEN", token}}; }
    static DevSite* site_;
};
DevSite* Agent::site_ = nullptr;

TEST_F(Agent, RegistrationThroughTheAccountIssuesAKeyOnceAndRebindsTheSameAgent) {
    const std::string token = sign_up(*site_, "admin@example.ru", "Админ")["token"];
    const Reply first = post_json(site_->url("/api/mobile/agent/register"),
                                  with(MACHINE, "existing_agent_token", nullptr), bearer(token));
    ASSERT_EQ(first.status, 200) << first.body;
    const Json bound = first.json();
    EXPECT_EQ(bound["success"], true);
    EXPECT_FALSE(bound["agent_token"].get<std::string>().empty());
    EXPECT_FALSE(bound["api_key"].get<std::string>().empty());
    EXPECT_EQ(bound["user"]["email"], "admin@example.ru");

    // Sending the token back marks the machine as known, so id and token stay the same. The reply
    // leaves out the API key, so a client has to keep the one from its first registration.
    const Reply again =
        post_json(site_->url("/api/mobile/agent/register"),
                  with(MACHINE, "existing_agent_token", bound["agent_token"]), bearer(token));
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["agent_id"], bound["agent_id"]);
    EXPECT_EQ(again.json()["agent_token"], bound["agent_token"]);
    EXPECT_FALSE(again.json().contains("api_key"));

    const Reply overview = get(site_->url("/api/mobile/agent/overview"), bearer(token));
    ASSERT_EQ(overview.status, 200);
    // One agent after two registrations shows that the second one did not add another.
    ASSERT_EQ(overview.json()["agents"].size(), 1u);
    EXPECT_EQ(overview.json()["agents"][0]["hostname"], "node-7");

    // The issued key opens the public catalogue and the key registration.
    const std::string key = bound["api_key"];
    EXPECT_EQ(
        get(site_->url("/api.php?action=get-servers&api_key=" + encode(key)), {{"X-API-KEY", key}})
            .status,
        200);
    // This route calls the field existing_token, not existing_agent_token. It is null again, so
    // the same machine becomes a second agent with its own token, and the overview grows from 1 to
    // 2.
    const Reply by_key = post_json(monitor("register"), with(MACHINE, "existing_token", nullptr),
                                   {{"X-API-KEY", key}});
    ASSERT_EQ(by_key.status, 200) << by_key.body;
    EXPECT_EQ(by_key.json()["success"], true);
    EXPECT_NE(by_key.json()["agent_token"], bound["agent_token"]);
    EXPECT_EQ(get(site_->url("/api/mobile/agent/overview"), bearer(token)).json()["agents"].size(),
              2u);
}

TEST_F(Agent, RequestsWithoutValidCredentialsAreRefused) {
    // Registering without a good key gives 403, the actions that need an agent token give 401. The
    // unknown action gives 400 in spite of its forged token, so the action is judged before the
    // token.
    const struct {
        const char* what;
        std::string method, action;
        Headers headers;
        long status;
    } cases[] = {
        {"register without key", "POST", "register", {}, 403},
        {"register with forged key", "POST", "register", {{"X-API-KEY", "mrv_forged"}}, 403},
        {"heartbeat without token", "POST", "heartbeat", {}, 401},
        {"poll with forged token", "GET", "poll-commands", agent("agt_forged"), 401},
        {"report with forged token", "POST", "report-result", agent("agt_forged"), 401},
        {"status with forged token", "POST", "command-status", agent("agt_forged"), 401},
        {"unknown action", "POST", "reboot", agent("agt_forged"), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = c.method == "GET" ? get(monitor(c.action), c.headers)
                                              : post_json(monitor(c.action), MACHINE, c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
    }
    // The account route wants a user's token and answers 401, where the key route above answers
    // 403.
    EXPECT_EQ(post_json(site_->url("/api/mobile/agent/register"), MACHINE).status, 401);
}

TEST_F(Agent, BoundAgentBeatsPollsCommandsAndReportsResults) {
    const std::string token = sign_up(*site_, "ops@example.ru")["token"];
    const Json bound = post_json(site_->url("/api/mobile/agent/register"),
                                 with(MACHINE, "existing_agent_token", nullptr), bearer(token))
                           .json();
    // From here on the agent's own requests carry this token, while the user's requests keep using
    // the bearer token.
    const Headers headers = agent(bound["agent_token"]);

    const Reply beat = post_json(monitor("heartbeat"), {{"cpu", 3}, {"uptime", 120}}, headers);
    ASSERT_EQ(beat.status, 200) << beat.body;
    EXPECT_EQ(beat.json()["success"], true);

    // A new agent is handed a first test; once fetched, a command is not handed out again.
    const Reply poll = get(monitor("poll-commands"), headers);
    ASSERT_EQ(poll.status, 200) << poll.body;
    // Kept for later: the id of this first command is reported as done further down.
    const Json commands = poll.json()["commands"];
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["command"], "speedtest");
    // Fetching alone takes the command off the queue, as no status has been reported yet.
    EXPECT_TRUE(get(monitor("poll-commands"), headers).json()["commands"].empty());

    const Reply queued =
        post_json(site_->url("/api/mobile/agent/command"),
                  {{"agent_id", bound["agent_id"]}, {"command", "traceroute"}}, bearer(token));
    ASSERT_EQ(queued.status, 200) << queued.body;
    const Json next = get(monitor("poll-commands"), headers).json()["commands"];
    // Exactly one entry: the earlier speedtest does not come back, although it is still not
    // reported as done.
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["command"], "traceroute");
    EXPECT_EQ(next[0]["id"], queued.json()["command_id"]);

    const Reply done = post_json(monitor("command-status"),
                                 {{"command_id", commands[0]["id"]}, {"status", "done"}}, headers);
    EXPECT_EQ(done.status, 200) << done.body;
    // A status for an id that matches no command is refused, not silently accepted.
    EXPECT_EQ(
        post_json(monitor("command-status"), {{"command_id", 999999}, {"status", "done"}}, headers)
            .status,
        404);

    // Sent with the agent's token but read back with the user's: the result lands in the history
    // of the account that bound the agent. The account is new, so the history holds exactly this
    // one record.
    const Reply report =
        post_json(monitor("report-result"),
                  {{"dl", 880.5}, {"ul", 420.25}, {"ping", 2.5}, {"jitter", 0.4}}, headers);
    ASSERT_EQ(report.status, 200) << report.body;
    const Json history =
        get(site_->url("/api/mobile/measurement/history?limit=30&page=1"), bearer(token)).json();
    ASSERT_EQ(history["measurements"].size(), 1u);
    // 880.5 has an exact binary form, so plain equality works.
    EXPECT_EQ(history["measurements"][0]["download"], 880.5);
}

}  // namespace
}  // namespace devsite_test
