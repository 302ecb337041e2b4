// The provider ranking, cities, a provider's card, reviews and the visitor's location.

#include <gtest/gtest.h>

#include <set>

#include "support/accounts.h"

namespace devsite_test {
namespace {

// Checks the provider ranking and what feeds it: saved tests, reviews, cities and a provider's
// card. The helper top() fetches a ranking as JSON, and names() reduces it to a set for membership
// checks. The tests share one site and rely on providers and cities it already knows. One test
// adds a measurement and a review there, so it compares counts before and after instead of
// expecting fixed numbers.
class Providers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { site_ = new DevSite(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    static Json top(const std::string& type, const std::string& city = "", int limit = 40) {
        std::string path =
            "/api/mobile/providers/top?limit=" + std::to_string(limit) + "&type=" + type;
        // Leaving the parameter out asks for all cities. The city names are Cyrillic, so they must
        // be encoded for the URL.
        if (!city.empty()) path += "&city=" + encode(city);
        const Reply reply = get(site_->url(path));
        // ASSERT_EQ would not compile here, because it returns nothing from a function that has to
        // return a value. A bad status is therefore recorded and the reply is parsed all the same.
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json()["providers"];
    }
    static std::set<std::string> names(const Json& list) {
        std::set<std::string> out;
        for (const auto& p : list) out.insert(p["name"]);
        return out;
    }
    static DevSite* site_;
};
DevSite* Providers::site_ = nullptr;

TEST_F(Providers, RankingDependsOnNetworkTypeAndCity) {
    const Json home = top("home");
    const Json mobile = top("mobile");
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(mobile.empty());
    // The two rankings must not share a provider, so each home name is looked up among the mobile
    // ones.
    for (const auto& name : names(home)) EXPECT_FALSE(names(mobile).count(name)) << name;
    for (const auto& p : home) {
        SCOPED_TRACE(p.dump());
        for (const char* key : {"id", "name", "rating", "review_count", "measurement_count",
                                "avg_download", "avg_upload", "avg_ping"})
            EXPECT_TRUE(p.contains(key)) << key;
        EXPECT_GT(p["avg_download"].get<double>(), 0);
    }
    // Starts at 1 to compare each entry with the one before it. Equal ratings are allowed: 4.5,
    // 4.5, 4.2 passes, 4.2, 4.5 does not.
    for (std::size_t i = 1; i < home.size(); ++i)
        EXPECT_GE(home[i - 1]["rating"].get<double>(), home[i]["rating"].get<double>());

    // A provider present in one city only shows up there and in the ranking of all cities.
    EXPECT_TRUE(names(top("home", "Санкт-Петербург")).count("Инфолинк"));
    EXPECT_FALSE(names(top("home", "Москва")).count("Инфолинк"));
    EXPECT_TRUE(names(home).count("Инфолинк"));
    // An unknown city is an empty result and not an error, unlike the unknown network type below,
    // which gives 400.
    EXPECT_TRUE(top("home", "Атлантида").empty());
    EXPECT_EQ(top("home", "", 2).size(), 2u);
    EXPECT_EQ(get(site_->url("/api/mobile/providers/top?limit=5&type=satellite")).status, 400);
}

TEST_F(Providers, CitiesAreListedForBothNetworkTypes) {
    for (const char* type : {"home", "mobile"}) {
        SCOPED_TRACE(type);
        // Sends the network type under both parameter names, type and network_type.
        const Reply reply = get(site_->url(std::string("/api/mobile/providers/cities?type=") +
                                           type + "&network_type=" + type));
        ASSERT_EQ(reply.status, 200);
        const Json list = reply.json()["cities"];
        std::set<std::string> cities;
        for (const auto& city : list) cities.insert(city["name"]);
        // Membership only, so the site may list further cities.
        EXPECT_TRUE(cities.count("Москва"));
        EXPECT_TRUE(cities.count("Новосибирск"));
    }
}

TEST_F(Providers, CardCarriesStatisticsAndUnknownProvidersAreNotFound) {
    const Json first = top("home")[0];
    // The id is written as JSON text, which for a number is just its digits.
    const Reply card = get(site_->url("/api/mobile/providers/detail?id=" + first["id"].dump()));
    ASSERT_EQ(card.status, 200) << card.body;
    const Json provider = card.json()["provider"];
    EXPECT_EQ(provider["name"], first["name"]);
    EXPECT_TRUE(provider["stats"].is_object());
    EXPECT_FALSE(provider["stats"].empty());
    // Text that is no number gets the same 404 as an id nobody has, not a 400.
    for (const char* id : {"0", "99999", "abc"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get(site_->url(std::string("/api/mobile/providers/detail?id=") + id)).status,
                  404);
    }
}

TEST_F(Providers, SavedTestsAndReviewsCountTowardsTheProvider) {
    // Gives a JSON null when the name is not in the list. Both returns must have the same type for
    // the lambda to compile, hence the explicit Json().
    auto find = [](const Json& list, const std::string& name) {
        for (const auto& p : list)
            if (p["name"] == name) return p;
        return Json();
    };
    const Json before = find(top("home", "Москва"), "ТТК");
    ASSERT_FALSE(before.is_null());
    const std::string token = sign_up(*site_, "reviewer@example.ru")["token"];
    // The network_name ties the test to the provider, so it must equal the name looked up above. A
    // WIFI test counts in the home ranking.
    ASSERT_EQ(post_json(site_->url("/api/mobile/measurement/save"),
                        {{"dl", 50},
                         {"ul", 20},
                         {"ping", 15},
                         {"jitter", 2},
                         {"network_type", "WIFI"},
                         {"network_name", "ТТК"}},
                        bearer(token))
                  .status,
              200);
    const Reply review = post_json(
        site_->url("/api/mobile/review/save"),
        {{"provider_id", before["id"]}, {"rating", 5}, {"text", "Стабильно"}}, bearer(token));
    ASSERT_EQ(review.status, 200) << review.body;
    const Json after = find(top("home", "Москва"), "ТТК");
    // Each count rises by exactly 1: the saved test must not raise the reviews, nor the review the
    // tests.
    EXPECT_EQ(after["measurement_count"].get<int>(), before["measurement_count"].get<int>() + 1);
    EXPECT_EQ(after["review_count"].get<int>(), before["review_count"].get<int>() + 1);

    // Both go out with a valid token, so the refusal is about the content: 5 was accepted above, 6
    // is out of range.
    const struct {
        const char* what;
        Json body;
        long status;
    } refused[] = {
        {"rating too high", {{"provider_id", before["id"]}, {"rating", 6}}, 400},
        {"unknown provider", {{"provider_id", 4242}, {"rating", 4}}, 404},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(post_json(site_->url("/api/mobile/review/save"), c.body, bearer(token)).status,
                  c.status);
    }
    // The same kind of review without a token is refused, whereas a measurement may be saved
    // anonymously.
    EXPECT_EQ(post_json(site_->url("/api/mobile/review/save"),
                        {{"provider_id", before["id"]}, {"rating", 4}})
                  .status,
              401);
}

TEST_F(Providers, LocationNamesACityAndAProvider) {
    const Reply geo = get(site_->url("/api/mobile/geo/city"));
    ASSERT_EQ(geo.status, 200);
    // Only asks for some text, so the test does not depend on which city or provider the site
    // names.
    EXPECT_FALSE(geo.json()["city"].get<std::string>().empty());
    EXPECT_FALSE(geo.json()["provider_name"].get<std::string>().empty());
}

}  // namespace
}  // namespace devsite_test
