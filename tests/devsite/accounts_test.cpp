// Accounts, sessions and the user's measurements, end to end over HTTPS.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/accounts.h"

namespace devsite_test {
namespace {

// Drives a running site through its HTTP API, from registration to saved measurements and their
// statistics, and checks the status codes and JSON that come back. The fixture's tests share one
// DevSite, so accounts and records outlive a single test, and a test that needs an account signs
// up an address no other test uses. The token from sign_up goes through bearer() into later
// requests, which is what ties a measurement to its user. The token expiry test stands outside the
// fixture because it needs a site started with its own option.
class Accounts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { site_ = new DevSite(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    // Usable only between the suite's set-up and tear-down, since it dereferences the shared site.
    static std::string url(const std::string& path) { return site_->url(path); }
    // Static because gtest builds a new fixture object for each test, while the suite's set-up and
    // tear-down run once around them all.
    static DevSite* site_;
};
DevSite* Accounts::site_ = nullptr;

// Builds a complete save request in which only the speeds, ping and network name vary, so a test
// can recognise its records by their speeds. By default network_name is still sent, as an empty
// string.
Json measurement(double dl, double ul, double ping, const std::string& network_name = "") {
    return {{"dl", dl},
            {"ul", ul},
            {"ping", ping},
            {"jitter", 1.5},
            {"server_id", 101},
            {"device_id", "3f1c2a9e-0000-4000-8000-000000000001"},
            {"device_name", "workstation"},
            {"network_type", "ETHERNET"},
            {"network_name", network_name}};
}

TEST_F(Accounts, RegisteredUserSignsInSavesTestsAndReadsThemBack) {
    const Json session = sign_up(*site_, "olga@example.ru", "Ольга");
    // Stops the test on a failed sign-up, because the const lookups by key below need an object.
    ASSERT_TRUE(session.is_object());
    EXPECT_EQ(session["user"]["name"], "Ольга");
    EXPECT_EQ(session["user"]["email"], "olga@example.ru");
    const std::string token = session["token"];
    ASSERT_FALSE(token.empty());
    // The access token goes with ordinary requests and the refresh token only buys a new pair, so
    // one value must not serve as both.
    EXPECT_NE(token, session["refresh_token"].get<std::string>());

    const Reply profile = get(url("/api/mobile/auth/profile"), bearer(token));
    ASSERT_EQ(profile.status, 200) << profile.body;
    EXPECT_EQ(profile.json()["user"]["name"], "Ольга");
    EXPECT_EQ(profile.json()["user"]["email"], "olga@example.ru");
    EXPECT_FALSE(profile.json()["tariff"]["name"].get<std::string>().empty());
    EXPECT_GT(profile.json()["tariff"]["days_left"].get<int>(), 0);

    // Two tests of this user and one anonymous test from someone else.
    const Reply first = post_json(url("/api/mobile/measurement/save"),
                                  measurement(100, 40, 10, "Дом.ру"), bearer(token));
    ASSERT_EQ(first.status, 200) << first.body;
    // The provider in the reply is the network_name that was sent.
    EXPECT_EQ(first.json()["provider"], "Дом.ру");
    EXPECT_FALSE(first.json()["city"].get<std::string>().empty());
    EXPECT_FALSE(first.json()["assessment"]["text"].get<std::string>().empty());
    const Reply second =
        post_json(url("/api/mobile/measurement/save"), measurement(300, 80, 20), bearer(token));
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_NE(second.json()["measurement_id"], first.json()["measurement_id"]);
    // No bearer header here, so this record belongs to no account. If it leaked into the user's
    // data, the counts of 2 below would become 3.
    const Reply anonymous = post_json(url("/api/mobile/measurement/save"), measurement(5, 1, 90));
    ASSERT_EQ(anonymous.status, 200) << anonymous.body;
    EXPECT_TRUE(anonymous.json()["measurement_id"].is_number_integer());

    const Reply history =
        get(url("/api/mobile/measurement/history?limit=50&page=1"), bearer(token));
    ASSERT_EQ(history.status, 200) << history.body;
    const Json list = history.json()["measurements"];
    // An ASSERT, since the elements are indexed next and a const array does not check the index.
    ASSERT_EQ(list.size(), 2u);
    // Newest first, with the fields the history page shows.
    EXPECT_EQ(list[0]["download"], 300.0);
    EXPECT_EQ(list[1]["download"], 100.0);
    EXPECT_EQ(list[1]["upload"], 40.0);
    EXPECT_EQ(list[1]["ping"], 10.0);
    EXPECT_EQ(list[1]["provider"], "Дом.ру");
    EXPECT_EQ(list[1]["server_id"], 101);
    EXPECT_GE(list[0]["date"].get<std::string>().size(), 16u);

    // Pages count from 1: with one record a page and the newest first, page 1 holds the 300 test
    // and page 2 the 100 one.
    const Reply page2 = get(url("/api/mobile/measurement/history?limit=1&page=2"), bearer(token));
    ASSERT_EQ(page2.status, 200);
    ASSERT_EQ(page2.json()["measurements"].size(), 1u);
    EXPECT_EQ(page2.json()["measurements"][0]["download"], 100.0);

    const Reply stats = get(url("/api/mobile/measurement/stats?period=30"), bearer(token));
    ASSERT_EQ(stats.status, 200) << stats.body;
    EXPECT_EQ(stats.json()["summary"]["total_tests"], 2);
    // Download averages (100 + 300) / 2 = 200 and upload (40 + 80) / 2 = 60. With the anonymous 5
    // and 1 mixed in, they would be 135 and about 40.3.
    EXPECT_DOUBLE_EQ(stats.json()["summary"]["avg_download"].get<double>(), 200.0);
    EXPECT_DOUBLE_EQ(stats.json()["summary"]["avg_upload"].get<double>(), 60.0);
}

TEST_F(Accounts, NewUserHasEmptyHistoryAndZeroStatistics) {
    const std::string token = sign_up(*site_, "new@example.ru")["token"];
    const Reply history =
        get(url("/api/mobile/measurement/history?limit=30&page=1"), bearer(token));
    ASSERT_EQ(history.status, 200);
    EXPECT_TRUE(history.json()["measurements"].empty());
    const Reply stats = get(url("/api/mobile/measurement/stats?period=30"), bearer(token));
    ASSERT_EQ(stats.status, 200);
    // With nothing to average, the summary must still hold the number 0 rather than null or an
    // error.
    EXPECT_EQ(stats.json()["summary"]["total_tests"], 0);
    EXPECT_EQ(stats.json()["summary"]["avg_download"], 0.0);
}

TEST_F(Accounts, RegistrationRefusesBadRequestsWithAnErrorText) {
    // Occupies the address that the two 409 cases below try to register again.
    sign_up(*site_, "taken@example.ru");
    struct Case {
        const char* what;
        Json body;
        long status;
    };
    // A complete request; each case below changes one field of it, so a refusal can be put down to
    // that field.
    const Json good = {{"name", "Пётр"},
                       {"email", "petr@example.ru"},
                       {"password", PASSWORD},
                       {"agree_terms", true}};
    // Changes a copy, so the good request stays intact for the next case.
    auto with = [&](const char* key, Json value) {
        Json body = good;
        body[key] = std::move(value);
        return body;
    };
    // Drops the key altogether, since a missing field may take another path through the server
    // than an empty or false one. The terms are tried both ways.
    auto without = [&](const char* key) {
        Json body = good;
        body.erase(key);
        return body;
    };
    const Case cases[] = {
        {"empty name", with("name", ""), 400},
        {"no e-mail", without("email"), 400},
        {"e-mail without @", with("email", "petr.example.ru"), 400},
        {"short password", with("password", "abc"), 400},
        {"terms not accepted", with("agree_terms", false), 400},
        {"terms missing", without("agree_terms"), 400},
        {"e-mail taken", with("email", "taken@example.ru"), 409},
        {"e-mail taken, other letter case", with("email", "Taken@Example.RU"), 409},
    };
    for (const auto& c : cases) {
        // Names the case in the failure output, as all cases share the same assertion lines.
        SCOPED_TRACE(c.what);
        const Reply reply = post_json(url("/api/mobile/auth/register"), c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.json()["success"], false);
        EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
    }
    // Goes through post() and not post_json(), because the body must be broken while the header
    // still announces JSON.
    const Reply garbage =
        post(url("/api/mobile/auth/register"), "not json", {{"Content-Type", "application/json"}});
    EXPECT_EQ(garbage.status, 400);
}

TEST_F(Accounts, SignInRefusesWrongCredentials) {
    sign_up(*site_, "ivan@example.ru");
    // A wrong password and an unknown address get the same 401, so the status does not tell which
    // addresses have accounts. A missing field is a malformed request and gets 400.
    const struct {
        const char* what;
        Json body;
        long status;
    } cases[] = {
        {"wrong password", {{"email", "ivan@example.ru"}, {"password", "wrong password"}}, 401},
        {"unknown e-mail", {{"email", "nobody@example.ru"}, {"password", PASSWORD}}, 401},
        {"no password", {{"email", "ivan@example.ru"}}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = post_json(url("/api/mobile/auth/login"), c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_FALSE(reply.json().contains("token"));
        EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
    }
    // The e-mail's letter case does not matter for signing in.
    const Reply ok = post_json(url("/api/mobile/auth/login"),
                               {{"email", "IVAN@example.ru"}, {"password", PASSWORD}});
    EXPECT_EQ(ok.status, 200);
}

TEST_F(Accounts, RoutesOfTheSignedInUserRefuseMissingOrUnknownTokens) {
    const char* routes[] = {"/api/mobile/auth/profile", "/api/mobile/measurement/history",
                            "/api/mobile/measurement/stats?period=30",
                            "/api/mobile/agent/overview"};
    for (const char* route : routes) {
        SCOPED_TRACE(route);
        // An empty Headers sends no token at all; the second round sends one the site did not
        // issue.
        for (const Headers& headers : {Headers{}, bearer("forged-token")}) {
            const Reply reply = get(url(route), headers);
            EXPECT_EQ(reply.status, 401);
            EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
        }
    }
    // Saving stays open to anonymous users, but a dead token is refused rather than ignored.
    const Reply save = post_json(url("/api/mobile/measurement/save"), measurement(1, 1, 1),
                                 bearer("forged-token"));
    EXPECT_EQ(save.status, 401);
}

TEST_F(Accounts, MeasurementWithoutSpeedsIsRefused) {
    // In turn: nothing at all, no ping, text in place of a number, and a negative speed.
    // Json::object() is spelled out because empty braces would give a JSON null.
    const Json bad[] = {Json::object(),
                        {{"dl", 10}, {"ul", 5}},
                        {{"dl", "fast"}, {"ul", 5}, {"ping", 3}},
                        {{"dl", -1}, {"ul", 5}, {"ping", 3}}};
    for (const auto& body : bad) {
        SCOPED_TRACE(body.dump());
        // Sent without a token, which saving allows, so the 400 can only be about the body.
        EXPECT_EQ(post_json(url("/api/mobile/measurement/save"), body).status, 400);
    }
}

TEST(Sessions, ExpiredAccessTokenIsRefusedAndRefreshRotatesTheRefreshToken) {
    // Access tokens of this site expire after one second; a separate site keeps that away from the
    // shared one.
    DevSite site({"--token-ttl", "1"});
    const Json session = sign_up(site, "maria@example.ru", "Мария");
    const std::string access = session["token"];
    const std::string refresh = session["refresh_token"];
    // Shows that the token was good at first, so the later 401 is due to its age. The request has
    // to arrive within the token's one second.
    ASSERT_EQ(get(site.url("/api/mobile/auth/profile"), bearer(access)).status, 200);

    // Outlasts the one-second lifetime by 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    const Reply expired = get(site.url("/api/mobile/auth/profile"), bearer(access));
    EXPECT_EQ(expired.status, 401);
    EXPECT_FALSE(expired.json()["error"].get<std::string>().empty());

    // Refreshing takes only the refresh token in the body, so it works after the access token has
    // expired.
    const Reply renewed =
        post_json(site.url("/api/mobile/auth/refresh"), {{"refresh_token", refresh}});
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    const std::string new_access = renewed.json()["token"];
    const std::string new_refresh = renewed.json()["refresh_token"];
    EXPECT_NE(new_access, access);
    EXPECT_NE(new_refresh, refresh);
    EXPECT_EQ(renewed.json()["user"]["email"], "maria@example.ru");
    // Must follow the refresh closely, as the new access token lives for one second too.
    EXPECT_EQ(get(site.url("/api/mobile/auth/profile"), bearer(new_access)).status, 200);

    // The spent refresh token buys nothing any more; the new one still works once.
    const Reply replay =
        post_json(site.url("/api/mobile/auth/refresh"), {{"refresh_token", refresh}});
    EXPECT_EQ(replay.status, 401);
    EXPECT_FALSE(replay.json().contains("token"));
    EXPECT_EQ(
        post_json(site.url("/api/mobile/auth/refresh"), {{"refresh_token", new_refresh}}).status,
        200);
    EXPECT_EQ(
        post_json(site.url("/api/mobile/auth/refresh"), {{"refresh_token", "made-up"}}).status,
        401);
    // A body without the field is malformed and gets 400, while a token that is present but
    // unknown gets 401.
    EXPECT_EQ(post_json(site.url("/api/mobile/auth/refresh"), Json::object()).status, 400);
}

}  // namespace
}  // namespace devsite_test
