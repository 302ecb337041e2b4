// The catalogue of test servers on the mobile route and on the public fallback.

#include <gtest/gtest.h>

#include "support/accounts.h"

namespace devsite_test {
namespace {

// Checks the list of test servers the site hands out, which is set by the options it is started
// with. The mobile route wraps the entries in an object under servers, while api.php returns them
// as a bare array. Each test starts its own DevSite, since the tests need different options or
// none.
const std::string FIRST = "https://127.0.0.1:9001";
// Differs from FIRST in having a path and a trailing slash, both of which must come back
// unchanged.
const std::string SECOND = "https://localhost:9002/speed/";

// Keeps order and duplicates, so comparing the vectors checks the order of the list too.
std::vector<std::string> addresses(const Json& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry["server_url"]);
    return out;
}

TEST(Catalogue, ListsTheGivenTestServersInOrderOnBothRoutes) {
    DevSite site({"--test-server", FIRST, "--test-server", SECOND});
    const Reply primary = get(site.url("/api/mobile/servers"));
    ASSERT_EQ(primary.status, 200) << primary.body;
    const Json servers = primary.json()["servers"];
    EXPECT_EQ(addresses(servers), (std::vector<std::string>{FIRST, SECOND}));
    for (const auto& entry : servers) {
        SCOPED_TRACE(entry.dump());
        EXPECT_FALSE(entry["name"].get<std::string>().empty());
        EXPECT_FALSE(entry["sponsor_name"].get<std::string>().empty());
        EXPECT_EQ(entry["dl_url"], "garbage.php");
        EXPECT_EQ(entry["ul_url"], "empty.php");
        EXPECT_EQ(entry["ping_url"], "empty.php");
    }
    EXPECT_NE(servers[0]["id"], servers[1]["id"]);
    EXPECT_NE(servers[0]["name"], servers[1]["name"]);

    // The public API answers with a bare list of the same entries.
    const Reply fallback = get(site.url("/api.php?action=get-servers"));
    ASSERT_EQ(fallback.status, 200) << fallback.body;
    ASSERT_TRUE(fallback.json().is_array());
    // Compares the whole arrays, so the order and every field of each entry must match.
    EXPECT_EQ(fallback.json(), servers);
}

TEST(Catalogue, ListsItselfWhenGivenNoTestServer) {
    DevSite site;
    const Json servers = get(site.url("/api/mobile/servers")).json()["servers"];
    EXPECT_EQ(addresses(servers), std::vector<std::string>{site.base()});

    // Given servers replace the site's own entry, as the first test shows; --list-self puts it
    // back, after them.
    DevSite both({"--test-server", FIRST, "--list-self"});
    EXPECT_EQ(addresses(get(both.url("/api/mobile/servers")).json()["servers"]),
              (std::vector<std::string>{FIRST, both.base()}));
}

TEST(Catalogue, EmptyPrimaryListLeavesTheFallbackServing) {
    DevSite site({"--test-server", FIRST, "--empty-primary-catalogue"});
    const Reply primary = get(site.url("/api/mobile/servers"));
    ASSERT_EQ(primary.status, 200);
    // Checked separately because empty() is also true for a JSON null.
    EXPECT_TRUE(primary.json()["servers"].is_array());
    EXPECT_TRUE(primary.json()["servers"].empty());
    // The option empties the mobile route only, so FIRST must still be served here.
    EXPECT_EQ(addresses(get(site.url("/api.php?action=get-servers")).json()),
              std::vector<std::string>{FIRST});
}

TEST(Catalogue, PublicApiChecksItsActionAndKey) {
    DevSite site;
    // A key is optional but not ignored: leaving it out gives 200, an unknown one gives 403
    // whether it comes as a parameter or as a header.
    const struct {
        const char* what;
        std::string path;
        Headers headers;
        long status;
    } cases[] = {
        {"no action", "/api.php", {}, 400},
        {"unknown action", "/api.php?action=get-everything", {}, 400},
        {"unknown key as parameter", "/api.php?action=get-servers&api_key=mrv_forged", {}, 403},
        {"unknown key as header",
         "/api.php?action=get-servers",
         {{"X-API-KEY", "mrv_forged"}},
         403},
        {"no key", "/api.php?action=get-servers", {}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = get(site.url(c.path), c.headers);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // A successful reply is an array, and looking up a text key in an array throws.
        if (c.status != 200) {
            EXPECT_FALSE(reply.json()["error"].get<std::string>().empty());
        }
    }
}

TEST(Catalogue, UnknownRoutesAnswerJsonNotFound) {
    DevSite site;
    // One path under the API prefix and one outside it, as both must get a JSON body.
    for (const char* path : {"/api/mobile/no/such/route", "/nothing-here"}) {
        SCOPED_TRACE(path);
        const Reply reply = get(site.url(path));
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(reply.json().contains("error"));
    }
}

}  // namespace
}  // namespace devsite_test
