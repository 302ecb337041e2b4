// The update service and its release download.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/devsite_process.h"
#include "support/https.h"

namespace devsite_test {
namespace {

// The version is escaped and may be empty; the platform goes in as it stands, so callers must pass
// plain URL-ready words.
std::string check_query(const std::string& version, const std::string& platform) {
    return "/api_updates.php?action=check&channel=desktop&version=" + encode(version) +
           "&platform=" + platform;
}

TEST(Updates, CheckComparesTheRunningVersionWithTheRelease) {
    DevSite site({"--release-version", "2.10.0"});
    // The parts must compare as numbers: as text "2.9.9" would sort after "2.10.0" and need no
    // update. "2.10" counts as equal to 2.10.0, a newer 3.0.0 is not offered the older release,
    // and an empty version counts as outdated.
    const struct {
        const char* running;
        bool needs_update;
    } cases[] = {
        {"2.1.0", true}, {"2.9.9", true},  {"2.10.0", false},
        {"2.10", false}, {"3.0.0", false}, {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        const Reply reply = get(site.url(check_query(c.running, "linux")));
        ASSERT_EQ(reply.status, 200) << reply.body;
        const Json body = reply.json();
        EXPECT_EQ(body["success"], true);
        EXPECT_EQ(body["channel"], "desktop");
        EXPECT_EQ(body["needs_update"], c.needs_update);
        EXPECT_EQ(body["latest"]["version"], "2.10.0");
    }
    // An unknown action is refused by its HTTP status, while for an unknown platform the test
    // looks only at the success field in the JSON.
    EXPECT_EQ(get(site.url("/api_updates.php?action=upgrade")).status, 400);
    EXPECT_EQ(get(site.url(check_query("2.1.0", "amiga"))).json()["success"], false);
}

TEST(Updates, GeneratedReleasesDownloadWithTheAnnouncedSizeDigestAndHeader) {
    DevSite site;
    // The ELF literal is split because E and F are hex digits and would be read as part of the
    // \x7f escape.
    const struct {
        const char* platform;
        std::string header;
    } cases[] = {{"linux", std::string("\x7f"
                                       "ELF",
                                       4)},
                 {"windows", "MZ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        const Json latest = get(site.url(check_query("2.1.0", c.platform))).json()["latest"];
        // A reply without a release gives null here; the test has to stop before looking up its
        // fields.
        ASSERT_TRUE(latest.is_object());
        const std::string url = latest["download_url"];
        // rfind from position 0 is a prefix test. The added slash keeps a base ending in :80 from
        // matching an address on port 8080.
        ASSERT_EQ(url.rfind(site.base() + "/", 0), 0u) << url;
        EXPECT_FALSE(latest["file_name"].get<std::string>().empty());
        EXPECT_FALSE(latest["title"].get<std::string>().empty());
        EXPECT_GE(latest["published_at"].get<std::string>().size(), 16u);

        const Reply file = get(url);
        ASSERT_EQ(file.status, 200);
        EXPECT_EQ(file.body.size(), latest["file_size"].get<std::size_t>());
        // The digest is computed from the downloaded bytes, so it checks the announcement and the
        // transfer together.
        EXPECT_EQ(sha256_hex(file.body), latest["sha256"]);
        EXPECT_EQ(file.body.substr(0, c.header.size()), c.header);
    }
    EXPECT_EQ(get(site.url("/downloads/not-a-release.exe")).status, 404);
}

TEST(Updates, GivenReleaseFileIsServedByteForByte) {
    const std::filesystem::path dir = std::string(MRV_DEVSITE_WORK_DIR) + "/release";
    std::filesystem::create_directories(dir);
    const auto path = dir / "Miravel-desktop-3.0.1.exe";
    std::string content = "MZ";
    // Yields values from 0 to 250, starting 0, 138, 25, so the file holds zero bytes, line ends
    // and bytes above 127 that text handling would damage.
    for (int i = 0; i < 70000; ++i) content.push_back(static_cast<char>((i * 7919) % 251));
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the site starts.
    std::ofstream(path, std::ios::binary) << content;

    DevSite site({"--release", path.string(), "--release-version", "3.0.1"});
    const Json latest = get(site.url(check_query("2.1.0", "windows"))).json()["latest"];
    // The announced name must be the last part of the path given on the command line.
    EXPECT_EQ(latest["file_name"], "Miravel-desktop-3.0.1.exe");
    EXPECT_EQ(latest["file_size"], content.size());
    EXPECT_EQ(latest["sha256"], sha256_hex(content));
    const Reply file = get(latest["download_url"].get<std::string>());
    ASSERT_EQ(file.status, 200);
    EXPECT_EQ(file.body, content);
}

}  // namespace
}  // namespace devsite_test
