// The account's typed replies: the profile, the 30-day summary and the history, read as leniently
// as the site writes them, and the site's refusals as errors.

#include "api/client_fixture.h"

namespace mrv::test {
namespace {

class AccountRepliesTest : public ClientTest {
protected:
    // Serves a fixed status and body for a GET on the path. The handler outlives this call, so the
    // body is moved into the lambda instead of being referenced. The loops below call this again
    // for the same path and rely on the latest reply being the one served.
    void answer(const std::string& path, int status, std::string body) {
        site.route(
            "GET", path,
            [status, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
                reply_json(res, status, body);
            });
    }
};

TEST_F(AccountRepliesTest, TheProfileNamesTheUserAndThePlan) {
    struct Case {
        std::string body;
        Profile profile;
    };
    // Scalars are converted across types: "12" and 3.0 both become whole days, and the name 7
    // becomes "7". An empty user object, or a user that is not an object, gives no user at all. A
    // tariff sent as plain text is ignored, and days that cannot be read, such as "скоро", count
    // as 0.
    const Case cases[] = {
        {R"({"user":{"name":"Анна","email":"a@x.ru"},"tariff":{"name":"Про","days_left":"12"}})",
         {ProfileUser{"Анна", "a@x.ru"}, "Про", 12}},
        {R"({"user":{"name":7},"tariff":{"days_left":3.0}})", {ProfileUser{"7", ""}, "", 3}},
        {R"({"user":{},"tariff":"Про"})", {std::nullopt, "", 0}},
        {R"({"user":"Анна","tariff":{"name":"Про","days_left":"скоро"}})",
         {std::nullopt, "Про", 0}},
        {"{}", {}},
    };
    for (const Case& c : cases) {
        answer("/api/mobile/auth/profile", 200, c.body);
        const Outcome<Profile> outcome = client.profile();
        ASSERT_TRUE(std::holds_alternative<Profile>(outcome)) << c.body;
        EXPECT_EQ(std::get<Profile>(outcome), c.profile) << c.body;
    }
}

TEST_F(AccountRepliesTest, TheSummaryCountsMissingFiguresAsZeroAndKeepsUnreadableOnesApart) {
    struct Case {
        std::string body;
        ProfileSummary summary;
    };
    // An absent or null figure becomes 0.0, while "n/a" becomes nullopt, so a screen can tell
    // "nothing yet" from "not readable". A summary of the wrong type, here an array, reads as if
    // every figure were absent.
    const Case cases[] = {
        {R"({"summary":{"avg_download":93.5,"avg_upload":"41.25","total_tests":7}})",
         {93.5, 41.25, 7.0}},
        {R"({"summary":{"avg_download":"n/a","avg_upload":null}})", {std::nullopt, 0.0, 0.0}},
        {R"({"summary":[1,2]})", {0.0, 0.0, 0.0}},
        {"{}", {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        answer("/api/mobile/measurement/stats", 200, c.body);
        const Outcome<ProfileSummary> outcome = client.stats();
        ASSERT_TRUE(std::holds_alternative<ProfileSummary>(outcome)) << c.body;
        EXPECT_EQ(std::get<ProfileSummary>(outcome), c.summary) << c.body;
    }
}

TEST_F(AccountRepliesTest, TheHistoryListsEveryEntryItSends) {
    using Entries = std::vector<HistoryEntry>;
    struct Case {
        std::string body;
        Entries entries;
    };
    // The bare 5 in the list still yields an entry, with blank texts and zero figures, so the
    // result has as many entries as the site sent. Inside a real entry "x" makes only the ping
    // nullopt. A list that is not an array gives an empty history, not an error.
    const Case cases[] = {
        {R"({"measurements":[{"date":"2024-05-01 12:34:56","provider":"МТС","city":"Омск",
              "download":"93.5","upload":1,"ping":"x"}, 5]})",
         {{"2024-05-01 12:34:56", "МТС", "Омск", 93.5, 1.0, std::nullopt},
          {"", "", "", 0.0, 0.0, 0.0}}},
        {R"({"measurements":"none"})", {}},
        {"{}", {}},
    };
    for (const Case& c : cases) {
        answer("/api/mobile/measurement/history", 200, c.body);
        const Outcome<Entries> outcome = client.history();
        ASSERT_TRUE(std::holds_alternative<Entries>(outcome)) << c.body;
        EXPECT_EQ(std::get<Entries>(outcome), c.entries) << c.body;
    }
}

TEST_F(AccountRepliesTest, RefusalsAndFailuresAreErrorsWithTheSitesText) {
    // The three replies cover the order in which an error text is found: the JSON "error" field
    // first, then the raw body, and "HTTP 503" built from the status when the body is empty.
    answer("/api/mobile/auth/profile", 401, R"({"error":"token expired"})");
    answer("/api/mobile/measurement/history", 500, "внутренняя ошибка");
    answer("/api/mobile/measurement/stats", 503, "");

    const Outcome<Profile> profile = client.profile();
    ASSERT_TRUE(std::holds_alternative<SiteError>(profile));
    EXPECT_EQ(std::get<SiteError>(profile), (SiteError{401, "token expired"}));
    // 401 is the status that counts as a refused session; the 500 below must not, or a server
    // fault would look like a lost login.
    EXPECT_TRUE(std::get<SiteError>(profile).session_refused());

    const auto history = client.history();
    ASSERT_TRUE(std::holds_alternative<SiteError>(history));
    EXPECT_EQ(std::get<SiteError>(history), (SiteError{500, "внутренняя ошибка"}));
    EXPECT_FALSE(std::get<SiteError>(history).session_refused());

    const Outcome<ProfileSummary> stats = client.stats();
    ASSERT_TRUE(std::holds_alternative<SiteError>(stats));
    EXPECT_EQ(std::get<SiteError>(stats), (SiteError{503, "HTTP 503"}));
}

}  // namespace
}  // namespace mrv::test
