// The data routes of the mobile API and the server catalogue with its fallback.

#include <chrono>
#include <map>
#include <variant>

#include "api/client_fixture.h"
#include "site/server_json.h"

namespace mrv::test {
namespace {

TEST_F(ClientTest, RoutesAskWithTheirQueryRules) {
    site.route("GET", "/api/mobile/providers/top",
               [](const httplib::Request&, httplib::Response& res) { reply_json(res, 200, "{}"); });
    struct Case {
        std::function<void()> call;
        std::string method, target;
    };
    // The null is deliberate: the body is compared with the whole payload, so a field dropped for
    // being null would fail the POST cases.
    const Json payload = {{"dl", 93.5}, {"server_id", nullptr}};
    // Defaults appear in the query, as history() asks for limit=30 and page=1, while an empty city
    // is left out entirely. City names are percent-encoded by UTF-8 byte, so "Н" becomes %D0%9D. A
    // space becomes %20, & and = are escaped, and the slash and ~_.- stay as they are. Cities
    // sends the network under two names, type and network_type.
    const std::vector<Case> cases = {
        {[&] { return client.profile(); }, "GET", "/api/mobile/auth/profile"},
        {[&] { return client.history(); }, "GET",
         "/api/mobile/measurement/history?limit=30&page=1"},
        {[&] { return client.history(50, 2); }, "GET",
         "/api/mobile/measurement/history?limit=50&page=2"},
        {[&] { return client.stats(30); }, "GET", "/api/mobile/measurement/stats?period=30"},
        {[&] { return client.providers(40, "Нижний Новгород", ProviderNetwork::Home); }, "GET",
         "/api/mobile/providers/top?limit=40&type=home&city=%D0%9D%D0%B8%D0%B6%D0%BD%D0%B8%D0%B9"
         "%20%D0%9D%D0%BE%D0%B2%D0%B3%D0%BE%D1%80%D0%BE%D0%B4"},
        {[&] { return client.providers(40, "", ProviderNetwork::Mobile); }, "GET",
         "/api/mobile/providers/top?limit=40&type=mobile"},
        {[&] { return client.providers(30, "a/b c&d=e~_.-"); }, "GET",
         "/api/mobile/providers/top?limit=30&type=home&city=a/b%20c%26d%3De~_.-"},
        {[&] { return client.provider_detail(7); }, "GET", "/api/mobile/providers/detail?id=7"},
        {[&] { return client.cities(ProviderNetwork::Home); }, "GET",
         "/api/mobile/providers/cities?type=home&network_type=home"},
        {[&] { return client.geo_city(); }, "GET", "/api/mobile/geo/city"},
        {[&] { return client.save_measurement(payload); }, "POST", "/api/mobile/measurement/save"},
        {[&] { return client.review_save(payload); }, "POST", "/api/mobile/review/save"},
        {[&] { return client.agent_overview(); }, "GET", "/api/mobile/agent/overview"},
    };
    for (const Case& c : cases) {
        // Counting before and after shows that each call makes exactly one request, and it makes
        // back() below the request of this very case.
        const std::size_t before = site.seen().size();
        c.call();
        const auto seen = site.seen();
        ASSERT_EQ(seen.size(), before + 1) << c.target;
        EXPECT_EQ(seen.back().method, c.method) << c.target;
        EXPECT_EQ(seen.back().target, c.target);
        if (c.method == "POST") {
            EXPECT_EQ(Json::parse(seen.back().body), payload) << c.target;
        }
    }
}

// What the rating's calls make of the site's replies: figures sent as numbers or numeric texts,
// missing or null ones as 0, unreadable ones as none; the site's refusals as its error.
TEST_F(ClientTest, ProviderRepliesBecomeTypedOutcomes) {
    // The handlers hold this map by reference and read it per request, so assigning an entry
    // changes the next answer. An entry has to be set before its route is called, since operator[]
    // would otherwise create one with status 0.
    std::map<std::string, std::pair<int, std::string>> replies;
    for (const char* route : {"top", "cities", "detail"})
        site.route("GET", std::string("/api/mobile/providers/") + route,
                   [&replies, route](const httplib::Request&, httplib::Response& res) {
                       reply_json(res, replies[route].first, replies[route].second);
                   });
    using Ms = std::chrono::duration<double, std::milli>;

    // The entries go from well formed to unusable. The id "8.9" is cut to 8, the name 12 becomes
    // "12", a null download is 0 and the ping "нет" is none. An id of 1e300 fits no integer and
    // falls back to the default, and true is not accepted as a figure. The plain text still takes
    // a place in the list as a default entry.
    replies["top"] = {200, R"({"type": "mobile", "city": "Омск", "providers": [
        {"id": 6, "name": "Уфанет", "rating": 4.3, "review_count": 388,
         "measurement_count": 4858, "avg_download": 99.5, "avg_upload": 41.25, "avg_ping": 7.5},
        {"id": "8.9", "name": 12, "rating": "4.4", "avg_download": null, "avg_ping": "нет"},
        {"id": 1e300, "avg_upload": true, "avg_download": "2.5"},
        "not an object"]})"};
    const auto ranking = client.providers();
    ASSERT_TRUE(std::holds_alternative<ProviderRanking>(ranking));
    const ProviderRanking& read = std::get<ProviderRanking>(ranking);
    EXPECT_EQ(read.network, ProviderNetwork::Mobile);
    EXPECT_EQ(read.city, "Омск");
    // The positional values are id, name, rating, reviews, measurements, download, upload and
    // ping. The third entry names only the two fields that differ from the defaults, so everything
    // else in it is checked against a default ProviderEntry.
    const std::vector<ProviderEntry> expected = {
        {6, "Уфанет", 4.3, 388.0, 4858.0, 99.5, 41.25, Ms(7.5)},
        {8, "12", 4.4, 0.0, 0.0, 0.0, 0.0, std::nullopt},
        {.avg_download = 2.5, .avg_upload = std::nullopt},
        {},
    };
    EXPECT_EQ(read.providers, expected);

    struct Failed {
        std::pair<int, std::string> reply;
        SiteError error;
    };
    // The error text is the JSON "error" field when there is one and the raw body otherwise.
    for (const Failed& c : std::vector<Failed>{
             {{503, R"({"error": "Сервис недоступен"})"}, {503, "Сервис недоступен"}},
             {{404, "Not Found"}, {404, "Not Found"}},
         }) {
        replies["top"] = c.reply;
        EXPECT_EQ(std::get<SiteError>(client.providers()), c.error) << c.reply.second;
    }
    // A successful reply whose list is null, an object or missing altogether is an empty ranking.
    // std::get throws if the outcome holds an error instead, so the kind of outcome is checked as
    // well.
    for (const char* body : {R"({"providers": null})", R"({"providers": {"id": 1}})", "[]"}) {
        replies["top"] = {200, body};
        EXPECT_TRUE(std::get<ProviderRanking>(client.providers()).providers.empty()) << body;
    }

    // Only objects with a non-empty name give a city. The empty name, the empty object and the
    // bare text "Тверь" are dropped, which leaves two of the five.
    replies["cities"] = {200, R"({"cities": [{"name": "Москва"}, {"name": ""}, {}, "Тверь",
                                             {"name": "Казань", "provider_count": 3}]})"};
    EXPECT_EQ(std::get<std::vector<std::string>>(client.cities()),
              (std::vector<std::string>{"Москва", "Казань"}));
    replies["cities"] = {200, R"({"success": true})"};
    EXPECT_TRUE(std::get<std::vector<std::string>>(client.cities()).empty());
    replies["cities"] = {500, R"({"error": "Ошибка"})"};
    EXPECT_EQ(std::get<SiteError>(client.cities()), (SiteError{500, "Ошибка"}));

    // The detail's figures are those of its stats, over every city.
    replies["detail"] = {200, R"({"provider": {"id": 7, "name": "МТС", "rating": 4.1,
        "review_count": 12, "avg_download": 1, "stats": {"avg_download": 55.5, "avg_upload": 20,
        "avg_ping": 9.25, "measurement_count": 310, "by_city": []}}})"};
    // The provider carries avg_download 1 beside the 55.5 in its stats, so taking the wrong one
    // would show. The rating and the review count do come from the provider itself.
    const ProviderEntry detail{7, "МТС", 4.1, 12.0, 310.0, 55.5, 20.0, Ms(9.25)};
    EXPECT_EQ(std::get<ProviderDetail>(client.provider_detail(7)).provider, detail);
}

TEST(Catalogue, EntriesBecomeServerRecords) {
    const Json entries = Json::parse(R"([
        "not an object", 7, null,
        {"id": 1, "name": "Москва", "server_url": "http://msk.example:8443",
         "dl_url": "dl.php", "ul_url": "ul.php", "ping_url": "p.php",
         "sponsor_name": "Ростелеком", "sponsor_url": "https://rt.example"},
        {"id": 2, "name": "Москва", "server_url": "msk.example:8443"},
        {"id": 3, "name": "Москва-2", "server_url": "https://msk.example:8443"},
        {"id": "s4", "host": "  spb.example  ", "server_url": "", "dl_url": 0, "sponsor_name": 12},
        {"id": 5, "server_url": "   ", "name": "пустой"},
        {"name": "без адреса", "dl_url": "x"},
        {"id": 6, "server_url": "http://", "host": "spb.example", "name": "без узла"},
        {"id": 7, "host": "//", "name": "без узла"},
        {"id": 8, "server_url": "https://bad=host.example/speed", "name": "без узла"},
        {"host": "//kzn.example", "name": false}
    ])");
    // Values that are missing or of an unusable type get defaults: the name false becomes
    // "Сервер", dl_url 0 becomes "garbage.php" and an absent id is null. The sponsor 12 is kept as
    // text. Ping and jitter start at -1.0, which no real measurement can give.
    const Json want = Json::parse(R"([
        {"id": 1, "name": "Москва", "server": "https://msk.example:8443", "dl_url": "dl.php",
         "ul_url": "ul.php", "ping_url": "p.php", "sponsor": "Ростелеком",
         "sponsor_url": "https://rt.example", "ping": -1.0, "jitter": -1.0},
        {"id": 3, "name": "Москва-2", "server": "https://msk.example:8443",
         "dl_url": "garbage.php", "ul_url": "empty.php", "ping_url": "empty.php", "sponsor": "",
         "sponsor_url": "", "ping": -1.0, "jitter": -1.0},
        {"id": "s4", "name": "Сервер", "server": "https://spb.example", "dl_url": "garbage.php",
         "ul_url": "empty.php", "ping_url": "empty.php", "sponsor": "12", "sponsor_url": "",
         "ping": -1.0, "jitter": -1.0},
        {"id": null, "name": "Сервер", "server": "https://kzn.example", "dl_url": "garbage.php",
         "ul_url": "empty.php", "ping_url": "empty.php", "sponsor": "", "sponsor_url": "",
         "ping": -1.0, "jitter": -1.0}
    ])");
    const Json records = to_json(normalize_servers(entries));
    // The sizes must agree before the loop, which indexes both lists by the same i.
    ASSERT_EQ(records.size(), want.size()) << records.dump(1);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(records[i], want[i]) << i;
        // The order of the fields is part of the record.
        std::vector<std::string> keys;
        for (const auto& [key, value] : records[i].items()) keys.push_back(key);
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"id", "name", "server", "dl_url", "ul_url", "ping_url",
                                            "sponsor", "sponsor_url", "ping", "jitter"}));
    }
}

class CatalogueTest : public ClientTest {
protected:
    // Sets the answer of the mobile API's server list, the source that is asked first. Calling it
    // again replaces the answer, which the table of cases below relies on.
    void primary(int status, std::string body) {
        site.route("GET", "/api/mobile/servers",
                   [status, body](const httplib::Request&, httplib::Response& res) {
                       res.status = status;
                       res.set_content(body, "application/json");
                   });
    }
    // Sets the answer of the older-style route that is asked when the first source gives no
    // servers. The content type is JSON whatever the body, so a test that sends HTML shows that
    // the body itself is judged and not its header.
    void fallback(int status, std::string body) {
        site.route("GET", "/api.php",
                   [status, body](const httplib::Request&, httplib::Response& res) {
                       res.status = status;
                       res.set_content(body, "application/json");
                   });
    }
    // Reduces the records to their names, in catalogue order, so a test can tell which source a
    // list came from.
    std::vector<std::string> names(const std::vector<Server>& records) {
        std::vector<std::string> result;
        for (const Server& record : records) result.push_back(record.name);
        return result;
    }
};

TEST_F(CatalogueTest, ThePrimaryListIsUsedWhenItHasServers) {
    primary(200, R"({"servers":[{"name":"A","host":"a.example"}]})");
    fallback(200, R"([{"name":"B","host":"b.example"}])");
    EXPECT_EQ(names(client.fetch_servers()), std::vector<std::string>{"A"});
    // One usable server in the primary list is enough: the fallback is not asked at all, not
    // merely ignored.
    EXPECT_TRUE(site.seen("/api.php").empty());
}

TEST_F(CatalogueTest, TheFallbackServesWhenThePrimaryHasNothing) {
    struct Case {
        int primary_status;
        std::string primary_body;
        int fallback_status;
        std::string fallback_body;
        std::vector<std::string> want;
        CatalogueFault fault = CatalogueFault::None;
    };
    // The fallback may send its list bare or under "servers", and both forms are read. A primary
    // that fails with 500 leads to the fallback just as an empty one does. With a 503 the
    // fallback's status outweighs its body: server E is listed there, yet the catalogue stays
    // empty and the fault is Refused.
    const std::vector<Case> cases = {
        {200, R"({"servers":[]})", 200, R"([{"name":"B","host":"b.example"}])", {"B"}},
        {200, R"({})", 200, R"({"servers":[{"name":"C","host":"c.example"}]})", {"C"}},
        {500, "oops", 200, R"({"servers":[{"name":"D","host":"d.example"}]})", {"D"}},
        {200,
         R"({"servers":[]})",
         503,
         R"([{"name":"E","host":"e.example"}])",
         {},
         CatalogueFault::Refused},
        // An answer that lists nothing is an empty catalogue, not a failure of the site.
        {200, R"({"servers":[]})", 200, R"({"status":"ok"})", {}},
    };
    for (const Case& c : cases) {
        primary(c.primary_status, c.primary_body);
        fallback(c.fallback_status, c.fallback_body);
        const ServerCatalogue catalogue = client.fetch_catalogue();
        EXPECT_EQ(names(catalogue.servers), c.want) << c.fallback_body;
        EXPECT_EQ(catalogue.fault, c.fault) << c.fallback_body;
    }
    EXPECT_TRUE(logs().empty());  // a refusal of the fallback is silent
    // No key was passed to fetch_catalogue, so neither the query nor the headers may mention one.
    for (const auto& request : site.seen("/api.php")) {
        EXPECT_EQ(request.target, "/api.php?action=get-servers");
        EXPECT_FALSE(request.has("X-API-KEY"));
    }
}

TEST_F(CatalogueTest, TheFallbackCarriesTheApiKeyAndNoBearerToken) {
    config->update({{"jwt", "access-1"}});
    primary(200, R"({"servers":[]})");
    fallback(200, R"([{"name":"B","host":"b.example"}])");
    // The key has characters that mean something in a query. It is sent encoded there, where a raw
    // & would end the value and a raw + could be read as a space, and unchanged in the header. The
    // slash is escaped as %2F here, unlike in a city name.
    client.fetch_servers("key 1/+&");
    const auto seen = site.seen("/api.php");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api.php?action=get-servers&api_key=key%201%2F%2B%26");
    EXPECT_EQ(seen[0].header("X-API-KEY"), "key 1/+&");
    // The jwt stored above belongs to the mobile API and must not travel to this route.
    EXPECT_FALSE(seen[0].has("Authorization"));
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
}

TEST_F(CatalogueTest, AFallbackThatIsNotJsonIsLogged) {
    primary(404, R"({"error":"no"})");
    fallback(200, "<html>maintenance</html>");
    EXPECT_TRUE(client.fetch_servers().empty());
    const auto lines = logs();
    // Exactly one line: the primary's 404 is passed over in silence, and only the unreadable
    // fallback is reported.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the detail after it free.
    EXPECT_EQ(lines[0].rfind("Список серверов (резервный путь): ", 0), 0u) << lines[0];
}

TEST_F(CatalogueTest, AnUnreachableSiteGivesAnEmptyListAndALoggedReason) {
    // A separate client is aimed at a local port with no listener, so both sources fail to connect
    // without any outside network.
    ApiClient offline(config, logger(), "https://127.0.0.1:" + std::to_string(unused_port()));
    EXPECT_TRUE(offline.fetch_servers().empty());
    bool fallback_logged = false;
    // The whole log is searched because the number and order of the lines are not fixed here; one
    // that starts with the fallback's prefix is enough.
    for (const auto& line : logs())
        fallback_logged =
            fallback_logged || line.rfind("Список серверов (резервный путь): ", 0) == 0;
    EXPECT_TRUE(fallback_logged);
}

TEST_F(CatalogueTest, TheEnginesLoaderFetchesTheCatalogue) {
    primary(
        200,
        R"({"servers":[{"name":"A","host":"a.example"},{"name":"A","host":"http://a.example"}]})");
    const auto loader = catalogue_loader(config, site.base());
    std::vector<std::string> texts;
    // The loader still fetches with the flag false. It takes the flag as an argument, so the flag
    // is declared before the call and lives through it.
    const std::atomic<bool> running{false};
    const std::vector<Server> list =
        loader(
            "", [&texts](const std::string& text) { texts.push_back(text); }, running)
            .servers;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].address, "https://a.example");
}

// What the engine's loader logs becomes the user's status line: only our own texts get there,
// never the transport's English detail with the site's address.
TEST_F(CatalogueTest, TheEnginesLoaderShowsOnlyOurTextsToTheUser) {
    primary(404, R"({"error":"no"})");
    fallback(200, "<html>maintenance</html>");
    const std::string unreachable = "https://127.0.0.1:" + std::to_string(unused_port());
    // Each case pairs a base address with the one text the user may see and the fault that goes
    // with it. The first never reaches the test site, so the routes set above matter only for the
    // second, where the HTML body is what fails.
    const std::tuple<std::string, std::string, CatalogueFault> cases[] = {
        {unreachable, "Список серверов (резервный путь): нет связи с сервером",
         CatalogueFault::Unreachable},
        {site.base(), "Список серверов (резервный путь): ответ не в формате JSON",
         CatalogueFault::BadReply},
    };
    for (const auto& [base, shown, fault] : cases) {
        std::vector<std::string> texts;
        const std::atomic<bool> running{false};
        const ServerCatalogue catalogue = catalogue_loader(config, base)(
            "", [&](const std::string& text) { texts.push_back(text); }, running);
        // The whole list is compared, so an extra line, such as one about the primary's failure,
        // breaks the test just as a wrong text does.
        EXPECT_EQ(texts, std::vector<std::string>{shown}) << base;
        // The fault lets the caller tell a lost connection from an unreadable answer without
        // parsing the text, as the server list is empty in both cases.
        EXPECT_EQ(catalogue.fault, fault) << base;
    }
}

}  // namespace
}  // namespace mrv::test
