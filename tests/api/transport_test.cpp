// The transport and the session tokens of the site client.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "api/client_fixture.h"
#include "site/site_url.h"
#include "util/version.h"

namespace mrv::test {
namespace {

using namespace std::chrono_literals;

Json body_of(const SeenRequest& request) {
    return Json::parse(request.body, nullptr, false);
}

TEST_F(ClientTest, EveryKindOfBodyBecomesTheReplyPair) {
    const std::string page = "<html><body>" + std::string(974, 'x') + "</body></html>";
    ASSERT_EQ(page.size(), 1000u);
    std::string cyrillic;
    for (int i = 0; i < 400; ++i) cyrillic += "ж";
    std::string first_300_cyrillic;
    for (int i = 0; i < 300; ++i) first_300_cyrillic += "ж";

    struct Case {
        int status;
        std::string body;
        int want_status;
        Json want;
    };
    const std::vector<Case> cases = {
        {200, R"({"a":1,"b":[2]})", 200, {{"a", 1}, {"b", {2}}}},
        {404, R"({"error":"нет"})", 404, {{"error", "нет"}}},
        {200, "[1,2,3]", 200, {{"data", {1, 2, 3}}}},
        {200, "42", 200, {{"data", 42}}},
        {200, R"("text")", 200, {{"data", "text"}}},
        {200, "false", 200, {{"data", false}}},
        {200, "null", 200, {{"data", nullptr}}},
        {204, "", 204, {{"error", "HTTP 204"}}},
        {500, page, 500, {{"error", page.substr(0, 300)}}},
        // Characters, not bytes: a cut in the middle of a letter would not even be text.
        {502, cyrillic, 502, {{"error", first_300_cyrillic}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        site.route("GET", "/api/mobile/case" + std::to_string(i),
                   [c](const httplib::Request&, httplib::Response& res) {
                       res.status = c.status;
                       if (!c.body.empty()) res.set_content(c.body, "text/html; charset=utf-8");
                   });
        const auto [status, object] = client.request("GET", "case" + std::to_string(i));
        EXPECT_EQ(status, c.want_status) << i;
        EXPECT_EQ(object, c.want) << i;
    }
}

TEST(SiteOutcome, ASuccessIsParsedAndAnythingElseIsAnErrorWithItsText) {
    const auto number_a = [](const Json& object) { return object.at("a").get<int>(); };
    struct Case {
        ApiReply reply;
        Outcome<int> want;
    };
    const std::vector<Case> cases = {
        {{200, {{"a", 7}}}, 7},
        {{201, {{"a", 8}}}, 8},
        {{404, {{"error", "нет"}}}, SiteError{404, "нет"}},
        {{500, Json::object()}, SiteError{500, "HTTP 500"}},
        {{0, {{"error", "Нет связи с сервером: timeout"}}},
         SiteError{0, "Нет связи с сервером: timeout"}},
        {{401, {{"error", "expired"}}}, SiteError{401, "expired"}},
        // A success whose body is not what was asked for is not data.
        {{200, {{"a", "seven"}}}, SiteError{200, UNREADABLE_REPLY}},
        {{200, {{"data", {1, 2}}}}, SiteError{200, UNREADABLE_REPLY}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(outcome_of<int>(cases[i].reply, number_a), cases[i].want) << i;
    EXPECT_TRUE(std::get<SiteError>(cases[5].want).session_refused());
}

TEST_F(ClientTest, LeadingSlashesOfARouteDoNotMatter) {
    site.route("GET", "/api/mobile/geo/city",
               [](const httplib::Request&, httplib::Response& res) { reply_json(res, 200, "{}"); });
    for (const char* route : {"geo/city?x=1", "/geo/city?x=1", "///geo/city?x=1"})
        EXPECT_EQ(client.request("GET", route).status, 200) << route;
    for (const auto& request : site.seen()) EXPECT_EQ(request.target, "/api/mobile/geo/city?x=1");
}

TEST_F(ClientTest, RequestsCarryTheClientHeadersAndTheStoredToken) {
    config->update({{"jwt", "access-1"}});
    site.route("POST", "/api/mobile/echo",
               [](const httplib::Request&, httplib::Response& res) { reply_json(res, 200, "{}"); });
    site.route("GET", "/api/mobile/echo",
               [](const httplib::Request&, httplib::Response& res) { reply_json(res, 200, "{}"); });
    client.request("POST", "echo", Json{{"k", "v"}});
    client.logout_local();
    client.request("GET", "echo");

    const auto seen = site.seen("/api/mobile/echo");
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("User-Agent"), USER_AGENT);
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    }
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(body_of(seen[0]), Json({{"k", "v"}}));
    EXPECT_FALSE(seen[1].has("Authorization"));
    EXPECT_TRUE(seen[1].body.empty());
}

TEST_F(ClientTest, CallsReuseOneConnection) {
    site.route("GET", "/api/mobile/ping",
               [](const httplib::Request&, httplib::Response& res) { reply_json(res, 200, "{}"); });
    for (int i = 0; i < 3; ++i) client.request("GET", "ping");
    const auto seen = site.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].remote_port, seen[0].remote_port);
    EXPECT_EQ(seen[2].remote_port, seen[0].remote_port);
}

// The window calls the site from several threads at once (start-up load, pages, saving a result,
// sign-in). Each pooled handle keeps its own connections; the site closing some of them now and
// then must cost nothing but a new connection. Run under the sanitizers too.
TEST_F(ClientTest, ManyThreadsShareTheSessionSafely) {
    std::atomic<int> served{0};
    site.route("GET", "/api/mobile/busy", [&](const httplib::Request&, httplib::Response& res) {
        if (++served % 5 == 0) res.set_header("Connection", "close");
        reply_json(res, 200, R"({"ok":true})");
    });
    constexpr int THREADS = 8;
    constexpr int CALLS = 40;
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < THREADS; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < CALLS; ++i)
                if (client.request("GET", "busy").status == 200) ++answered;
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(answered.load(), THREADS * CALLS);
    EXPECT_EQ(served.load(), THREADS * CALLS);
}

TEST_F(ClientTest, RedirectsAreFollowed) {
    site.route("GET", "/api/mobile/old", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/api/mobile/new", 302);
    });
    site.route("GET", "/api/mobile/new", [](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, R"({"moved":true})");
    });
    const auto [status, object] = client.request("GET", "old");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(object, Json({{"moved", true}}));
}

// A token, a key or a password goes only to the site's own origin: a redirect to another port or
// another host name (here of the same server) ends the call before anything is sent there, while
// one within the site still carries it.
TEST_F(ClientTest, SecretsNeverFollowARedirectToAnotherOrigin) {
    config->update({{"jwt", "access-1"}, {"agent_token", "agent-1"}});
    ScriptedSite other;
    const std::string port = other.base().substr(other.base().rfind(':'));
    const std::string same_port = site.base().substr(site.base().rfind(':'));
    struct Call {
        const char* name;
        const char* method;
        const char* path;
        const char* header;
        std::function<int()> run;
    };
    const std::vector<Call> calls = {
        {"a signed-in call", "GET", "/api/mobile/auth/profile", "Authorization",
         [&] { return client.request("GET", "auth/profile").status; }},
        {"an agent's call", "POST", "/cli_monitor_api.php", "X-AGENT-TOKEN",
         [&] {
             return client.agent_heartbeat(Json{{"cpu", 1}}) ? 200 : 0;
         }},
        {"a registration with a key", "POST", "/cli_monitor_api.php", "X-API-KEY",
         [&] { return client.register_with_key("key-1", "host", "os", "1.0").ok ? 200 : 0; }}};
    const std::vector<std::pair<const char*, std::string>> elsewhere = {
        {"another port", "https://127.0.0.1" + port + "/stolen"},
        {"another host name", "https://localhost" + same_port + "/stolen"}};
    for (const auto& [where, target] : elsewhere) {
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(call.name) + " to " + where);
            site.route(call.method, call.path,
                       [&](const httplib::Request&, httplib::Response& res) {
                           res.set_redirect(target, 307);
                       });
            EXPECT_EQ(call.run(), 0);
            EXPECT_TRUE(other.seen().empty());
            EXPECT_TRUE(site.seen("/stolen").empty());
        }
    }

    // Within the site the redirect is followed with the secret.
    site.route("POST", "/cli_monitor_api.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/moved.php?action=heartbeat", 307);
    });
    site.route("POST", "/moved.php", [](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, R"({"ok":true})");
    });
    EXPECT_EQ(client.agent_heartbeat(Json{{"cpu", 1}}), Json({{"ok", true}}));
    ASSERT_EQ(site.seen("/moved.php").size(), 1u);
    EXPECT_EQ(site.seen("/moved.php")[0].header("X-AGENT-TOKEN"), "agent-1");
}

TEST_F(ClientTest, NoResponseIsStatusZeroWithTheReason) {
    ScriptedSite rogue(false);
    const std::string closed = "https://127.0.0.1:" + std::to_string(unused_port());
    for (const std::string& base : {closed, rogue.base()}) {
        ApiClient other(config, logger(), base);
        const auto [status, object] = other.request("GET", "auth/profile");
        EXPECT_EQ(status, 0) << base;
        ASSERT_TRUE(object.contains("error")) << base;
        const std::string error = object["error"];
        EXPECT_EQ(error.rfind("Нет связи с сервером: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("Нет связи с сервером: ").size()) << error;
        EXPECT_EQ(object.size(), 1u);
    }
    EXPECT_TRUE(rogue.seen().empty());
}

TEST_F(ClientTest, TheTimeOutBoundsEachWaitForDataNotTheWholeExchange) {
    site.route("GET", "/api/mobile/silent", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(4s);
        reply_json(res, 200, "{}");
    });
    // Slower in total than the time-out, but never silent for long.
    site.route("GET", "/api/mobile/trickle", [](const httplib::Request&, httplib::Response& res) {
        auto sent = std::make_shared<int>(0);
        res.set_chunked_content_provider(
            "application/octet-stream", [sent](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(300ms);
                const int n = (*sent)++;
                const std::string piece = n == 0 ? "[1" : n < 8 ? ",1" : "]";
                sink.write(piece.data(), piece.size());
                if (n == 8) sink.done();
                return true;
            });
    });
    const auto silent =
        client.send_request("GET", client.api_mobile() + "/silent",
                            {.json_body = std::nullopt, .token = std::nullopt, .timeout = 1500ms});
    EXPECT_EQ(silent.status, 0);
    const auto trickle =
        client.send_request("GET", client.api_mobile() + "/trickle",
                            {.json_body = std::nullopt, .token = std::nullopt, .timeout = 1500ms});
    EXPECT_EQ(trickle.status, 200) << trickle.object;
    EXPECT_EQ(trickle.object.value("data", Json()).size(), 8u);
}

TEST_F(ClientTest, ClosingEndsTheRequestUnderWayAndRefusesTheNext) {
    site.route("GET", "/api/mobile/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(4s);
        reply_json(res, 200, "{}");
    });
    auto slow = std::async(std::launch::async, [&] {
        return client.send_request(
            "GET", client.api_mobile() + "/slow",
            {.json_body = std::nullopt, .token = std::nullopt, .timeout = 10s});
    });
    for (int i = 0; i < 500 && site.seen().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(site.seen().empty());
    client.close();
    const ApiReply ended = slow.get();
    EXPECT_EQ(ended.status, 0);  // not the 200 the server was about to send
    EXPECT_NE(ended.object.dump().find("quitting"), std::string::npos) << ended.object;
    EXPECT_EQ(client.request("GET", "cities").status, 0);
    EXPECT_EQ(site.seen().size(), 1u);
}

// However steadily a server keeps sending, an exchange ends at its deadline, at its size cap,
// and within a tenth of a second of a stop.
TEST_F(ClientTest, AnExchangeEndsAtItsDeadlineItsSizeCapAndAStop) {
    const auto endless = [](std::size_t piece_size, std::chrono::milliseconds pace) {
        return [piece_size, pace](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json",
                                             [piece_size, pace](size_t, httplib::DataSink& sink) {
                                                 std::this_thread::sleep_for(pace);
                                                 const std::string piece(piece_size, ' ');
                                                 return sink.write(piece.data(), piece.size());
                                             });
        };
    };
    site.route("GET", "/api/mobile/trickle", endless(1, 100ms));
    site.route("GET", "/api/mobile/flood", endless(256 * 1024, 0ms));
    site.route("GET", "/api/mobile/silent", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(3s);
        reply_json(res, 200, "{}");
    });
    std::atomic<bool> stop{false};
    struct Case {
        const char* route;
        HttpRequest request;
        std::chrono::milliseconds stop_after;
        std::string error;
        std::chrono::milliseconds within;
    };
    const auto url = [this](const char* route) { return client.api_mobile() + route; };
    const Case cases[] = {
        {"trickle",
         {.url = url("/trickle"), .timeout = 15s, .deadline = 1500ms},
         0ms,
         "no whole reply within 1.5 s",
         2500ms},
        {"flood",
         {.url = url("/flood"), .max_reply = 4 * 1024 * 1024},
         0ms,
         "the reply is longer than 4 MB",
         10s},
        {"silent", {.url = url("/silent"), .stop = &stop}, 300ms, "stopped", 600ms},
    };
    HttpSession session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        stop.store(false);
        auto stopper = std::async(std::launch::async, [&stop, after = c.stop_after] {
            if (after.count() == 0) return;
            std::this_thread::sleep_for(after);
            stop.store(true);
        });
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse response = session.send(c.request);
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.within);
        EXPECT_FALSE(response.received);
        EXPECT_EQ(response.error, c.error);
        EXPECT_TRUE(response.body.empty());
    }
    // The site client's calls take the flag it was given.
    stop.store(true);
    client.stop_when(&stop);
    EXPECT_EQ(client.request("GET", "silent").status, 0);
}

// --- session tokens ----------------------------------------------------------------------------

class TokenTest : public ClientTest {
protected:
    void SetUp() override {
        config->update({{"jwt", "old-access"},
                        {"refresh_token", "refresh-1"},
                        {"user_name", "Анна"},
                        {"user_email", "anna@example.ru"}});
        // The profile answers only the token "new-access".
        site.route(
            "GET", "/api/mobile/auth/profile",
            [this](const httplib::Request& req, httplib::Response& res) {
                if (accept_new && req.get_header_value("Authorization") == "Bearer new-access")
                    reply_json(res, 200, R"({"user":{"name":"Анна"}})");
                else
                    reply_json(res, 401, R"({"error":"token expired"})");
            });
    }
    void refresh_replies(int status, std::string body) {
        site.route("POST", "/api/mobile/auth/refresh",
                   [status, body](const httplib::Request&, httplib::Response& res) {
                       std::this_thread::sleep_for(50ms);  // lets other threads pile up behind it
                       reply_json(res, status, body);
                   });
    }
    std::atomic<bool> accept_new{true};
};

TEST_F(TokenTest, A401WithoutARefreshTokenIsReturnedAndChangesNothing) {
    config->update({{"refresh_token", ""}});
    const Json before = config->all();
    const auto [status, object] = client.request("GET", "auth/profile");
    EXPECT_EQ(status, 401);
    EXPECT_EQ(object, Json({{"error", "token expired"}}));
    EXPECT_TRUE(site.seen("/api/mobile/auth/refresh").empty());
    EXPECT_EQ(config->all(), before);
}

TEST_F(TokenTest, A401IsRefreshedOnceAndTheRequestRepeatedWithTheNewToken) {
    refresh_replies(200, R"({"token":"new-access"})");
    const auto [status, object] = client.request("GET", "auth/profile");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(object["user"]["name"], "Анна");

    const auto refreshes = site.seen("/api/mobile/auth/refresh");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_FALSE(refreshes[0].has("Authorization"));  // although a token was stored
    EXPECT_EQ(body_of(refreshes[0]), Json({{"refresh_token", "refresh-1"}}));
    const auto profiles = site.seen("/api/mobile/auth/profile");
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].header("Authorization"), "Bearer new-access");
    // A reply without a new refresh token or user keeps the stored ones.
    EXPECT_EQ(stored("jwt"), "new-access");
    EXPECT_EQ(stored("refresh_token"), "refresh-1");
    EXPECT_EQ(stored("user_name"), "Анна");
    EXPECT_EQ(stored("user_email"), "anna@example.ru");
}

TEST_F(TokenTest, A401AfterTheRefreshIsReturnedWithoutAnotherRefresh) {
    accept_new = false;
    refresh_replies(200,
                    R"({"token":"new-access","refresh_token":"refresh-2",
                        "user":{"name":"Анна К.","email":"k@example.ru"}})");
    const auto [status, object] = client.request("GET", "auth/profile");
    EXPECT_EQ(status, 401);
    EXPECT_EQ(site.seen("/api/mobile/auth/refresh").size(), 1u);
    EXPECT_EQ(site.seen("/api/mobile/auth/profile").size(), 2u);
    EXPECT_EQ(stored("refresh_token"), "refresh-2");
    EXPECT_EQ(stored("user_name"), "Анна К.");
    EXPECT_EQ(stored("user_email"), "k@example.ru");
}

TEST_F(TokenTest, AFailedRefreshSignsOutButKeepsNameAndEmail) {
    refresh_replies(401, R"({"error":"refresh token revoked"})");
    const auto [status, object] = client.request("GET", "auth/profile");
    EXPECT_EQ(status, 401);
    EXPECT_EQ(object, Json({{"error", "token expired"}}));
    EXPECT_EQ(stored("jwt"), "");
    EXPECT_EQ(stored("refresh_token"), "");
    EXPECT_EQ(stored("user_name"), "Анна");
    EXPECT_EQ(stored("user_email"), "anna@example.ru");
    EXPECT_FALSE(client.refresh());  // nothing left to refresh with: no request
    EXPECT_EQ(site.seen("/api/mobile/auth/refresh").size(), 1u);
}

// Only the refresh's own refusal ends the session: while the site cannot refresh, the user stays
// signed in and the call says what went wrong.
TEST_F(TokenTest, ARefreshThatMeetsAnOutageKeepsTheSession) {
    struct Case {
        int refresh_status;
        int want_status;
        bool signed_out;
    };
    const Case cases[] = {{503, 503, false},
                          {500, 500, false},
                          {502, 502, false},
                          {403, 401, true},
                          {401, 401, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refresh_status);
        config->update({{"jwt", "old-access"}, {"refresh_token", "refresh-1"}});
        refresh_replies(c.refresh_status, R"({"error":"busy"})");
        EXPECT_EQ(client.request("GET", "auth/profile").status, c.want_status);
        EXPECT_EQ(stored("jwt"), c.signed_out ? "" : "old-access");
        EXPECT_EQ(stored("refresh_token"), c.signed_out ? "" : "refresh-1");
    }
    // Once the site is back, a kept refresh token still works.
    config->update({{"jwt", "old-access"}, {"refresh_token", "refresh-1"}});
    refresh_replies(200, R"({"token":"new-access"})");
    EXPECT_EQ(client.request("GET", "auth/profile").status, 200);
}

TEST_F(TokenTest, ConcurrentRequestsTurnedAwayTogetherShareOneRefresh) {
    // The site rotates refresh tokens: a second refresh with the spent one would sign the user out.
    std::atomic<int> refreshes{0};
    site.route("POST", "/api/mobile/auth/refresh",
               [&refreshes](const httplib::Request& req, httplib::Response& res) {
                   ++refreshes;
                   std::this_thread::sleep_for(100ms);
                   const Json body = Json::parse(req.body, nullptr, false);
                   if (body.value("refresh_token", "") == "refresh-1")
                       reply_json(res, 200,
                                  R"({"token":"new-access","refresh_token":"refresh-2"})");
                   else
                       reply_json(res, 401, R"({"error":"refresh token reused"})");
               });
    constexpr int THREADS = 6;
    std::vector<int> statuses(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back(
            [&, i] { statuses[i] = client.request("GET", "auth/profile").status; });
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < THREADS; ++i) EXPECT_EQ(statuses[i], 200) << i;
    EXPECT_EQ(refreshes.load(), 1);
    EXPECT_EQ(stored("jwt"), "new-access");
    EXPECT_EQ(stored("refresh_token"), "refresh-2");
}

TEST_F(ClientTest, SignInStoresWhatTheReplyGives) {
    struct Case {
        std::string reply;
        std::string refresh_token, name, email;
    };
    const Case cases[] = {
        {R"({"token":"a1","refresh_token":"r1","user":{"name":"Иван","email":"i@site.ru"}})", "r1",
         "Иван", "i@site.ru"},
        // No user object: an empty name and the address that was typed.
        {R"({"token":"a1","refresh_token":"r1"})", "r1", "", "typed@example.ru"},
        {R"({"token":"a1","user":{"name":"Иван"}})", "", "Иван", "typed@example.ru"},
    };
    for (const Case& c : cases) {
        client.logout_local();
        site.route("POST", "/api/mobile/auth/login",
                   [&c](const httplib::Request&, httplib::Response& res) {
                       reply_json(res, 200, c.reply);
                   });
        const auto [ok, message] = client.login("typed@example.ru", "secret-pass");
        EXPECT_TRUE(ok) << c.reply;
        EXPECT_EQ(message, "");
        EXPECT_EQ(stored("jwt"), "a1");
        EXPECT_EQ(stored("refresh_token"), c.refresh_token) << c.reply;
        EXPECT_EQ(stored("user_name"), c.name) << c.reply;
        EXPECT_EQ(stored("user_email"), c.email) << c.reply;
    }
    const auto login = site.seen("/api/mobile/auth/login").back();
    EXPECT_EQ(body_of(login), Json({{"email", "typed@example.ru"}, {"password", "secret-pass"}}));

    // Signed in without a refresh token: the next 401 comes back as it is.
    site.route("GET", "/api/mobile/auth/profile",
               [](const httplib::Request&, httplib::Response& res) {
                   reply_json(res, 401, R"({"error":"expired"})");
               });
    EXPECT_EQ(client.request("GET", "auth/profile").status, 401);
    EXPECT_TRUE(site.seen("/api/mobile/auth/refresh").empty());
    EXPECT_EQ(stored("jwt"), "a1");
}

TEST_F(ClientTest, RefusedSignInAndRegistrationGiveTheSiteTextOrOurOwn) {
    struct Case {
        int status;
        std::string reply;
        std::string login_text, register_text;
    };
    const Case cases[] = {
        {401, R"({"error":"Неверный пароль"})", "Неверный пароль", "Неверный пароль"},
        {403, R"({"error":""})", "Не удалось войти", "Ошибка регистрации"},
        {200, R"({"success":false})", "Не удалось войти", "Ошибка регистрации"},
        {500, "Internal Server Error", "Internal Server Error", "Internal Server Error"},
    };
    for (const Case& c : cases) {
        for (const char* path : {"/api/mobile/auth/login", "/api/mobile/auth/register"})
            site.route("POST", path, [&c](const httplib::Request&, httplib::Response& res) {
                res.status = c.status;
                res.set_content(c.reply, "application/json");
            });
        EXPECT_EQ(client.login("a@b.ru", "pw-secret"), (AccountOutcome{false, c.login_text}))
            << c.reply;
        EXPECT_EQ(client.register_account("Имя", "a@b.ru", "pw-secret"),
                  (AccountOutcome{false, c.register_text}))
            << c.reply;
    }
    EXPECT_EQ(stored("jwt"), "");

    ApiClient offline(config, logger(), "https://127.0.0.1:" + std::to_string(unused_port()));
    const auto [ok, text] = offline.login("a@b.ru", "pw-secret");
    EXPECT_FALSE(ok);
    EXPECT_EQ(text.rfind("Нет связи с сервером: ", 0), 0u) << text;
}

TEST_F(ClientTest, RegistrationReportsTheSiteMessageAndDoesNotSignIn) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"success":true,"message":"Проверьте почту"})", "Проверьте почту"},
        {R"({"success":true,"token":"should-not-be-kept"})", "Регистрация успешна"},
    };
    for (const auto& [reply, text] : cases) {
        site.route("POST", "/api/mobile/auth/register",
                   [&reply](const httplib::Request&, httplib::Response& res) {
                       reply_json(res, 200, reply);
                   });
        EXPECT_EQ(client.register_account("Пётр", "p@site.ru", "pw-secret", false),
                  (AccountOutcome{true, text}));
    }
    EXPECT_EQ(stored("jwt"), "");
    EXPECT_EQ(stored("user_name"), "");
    EXPECT_EQ(body_of(site.seen("/api/mobile/auth/register").back()),
              Json({{"name", "Пётр"},
                    {"email", "p@site.ru"},
                    {"password", "pw-secret"},
                    {"agree_terms", false}}));
}

TEST_F(ClientTest, SigningOutLocallyEmptiesTheFourKeys) {
    config->update({{"jwt", "a"}, {"refresh_token", "b"}, {"user_name", "c"}, {"user_email", "d"}});
    client.logout_local();
    for (const char* key : {"jwt", "refresh_token", "user_name", "user_email"})
        EXPECT_EQ(stored(key), "") << key;
    EXPECT_TRUE(site.seen().empty());
}

TEST(SiteUrl, OnlyAnHttpsOriginIsAccepted) {
    const std::pair<std::string, std::string> accepted[] = {
        {"https://miravel.example", "https://miravel.example"},
        {" https://Site.Example:8443/ ", "https://site.example:8443"},
        {"HTTPS://127.0.0.1:9000", "https://127.0.0.1:9000"},
    };
    for (const auto& [value, base] : accepted) {
        const SiteUrl site = resolve_site_url(value, "https://build.example");
        EXPECT_EQ(site.base, base) << value;
        EXPECT_EQ(site.error, "") << value;
    }
    for (const char* value :
         {"http://site.example", "site.example", "https://", "ftp://site.example",
          "https://site.example/api", "https://site.example?x=1", "https://site.example#top",
          "https://user:hunter22@site.example"}) {
        const SiteUrl site = resolve_site_url(std::string(value), "https://build.example");
        EXPECT_EQ(site.base, "") << value;
        EXPECT_NE(site.error.find("MIRAVEL_SITE_URL"), std::string::npos) << value;
        EXPECT_EQ(site.error.find("hunter22"), std::string::npos);
    }
    EXPECT_EQ(resolve_site_url(std::nullopt, "https://build.example").base,
              "https://build.example");
}

TEST_F(ClientTest, ARefusedSiteAddressFailsEveryCallWithItsReason) {
    ApiClient refused(config, logger(), "http://plain.example");
    const auto [status, object] = refused.request("GET", "auth/profile");
    EXPECT_EQ(status, 0);
    EXPECT_NE(object["error"].get<std::string>().find("https://"), std::string::npos);
}

TEST_F(ClientTest, SecretsNeverReachLogsOrErrorTexts) {
    const std::vector<std::string> secrets = {"jwt-secret-value", "refresh-secret-value",
                                              "agent-secret-value", "api-key-secret",
                                              "pass-word-secret"};
    config->update(
        {{"jwt", secrets[0]}, {"refresh_token", secrets[1]}, {"agent_token", secrets[2]}});
    // A careless site that repeats what it was sent.
    site.route("POST", "/api/mobile/auth/login",
               [](const httplib::Request& req, httplib::Response& res) {
                   reply_json(res, 401, Json({{"error", "bad login " + req.body}}).dump());
               });
    site.route("POST", "/cli_monitor_api.php",
               [](const httplib::Request& req, httplib::Response& res) {
                   reply_json(res, 403,
                              Json({{"error", "key " + req.get_header_value("X-API-KEY")}}).dump());
               });
    std::vector<std::string> texts;
    texts.push_back(client.login("a@b.ru", secrets[4]).message);
    texts.push_back(client.register_with_key(secrets[3], "host", "os", "1").message);

    ApiClient offline(config, logger(), "https://127.0.0.1:" + std::to_string(unused_port()));
    texts.push_back(offline.request("GET", "auth/profile").object.dump());
    offline.fetch_servers(secrets[3]);
    texts.push_back(offline.register_with_key(secrets[3], "host", "os", "1").message);
    texts.push_back(offline.agent_report_result(Json::object()).object.dump());
    texts.push_back(offline.login("a@b.ru", secrets[4]).message);

    for (const auto& line : logs()) texts.push_back(line);
    EXPECT_GE(logs().size(), 4u);
    for (const auto& text : texts)
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

}  // namespace
}  // namespace mrv::test
