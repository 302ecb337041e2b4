/*
 * Checks how an address and a path become the https URL of a test phase, and how such a URL is
 * split, extended and redirected. Three of the four tests are tables run through one loop, so a
 * new case is one more row. The upgrade to https recurs in normalising, joining and resolving a
 * redirect, so a change to it can break several tests at once.
 */
#include <gtest/gtest.h>

#include "engine/speed_test_engine.h"
#include "net/url.h"

namespace mrv {
namespace {

TEST(Url, NormalizeUpgradesEveryAddressToHttps) {
    const std::pair<std::string, std::string> cases[] = {
        {"  example.net  ", "https://example.net"},
        {"//example.net/x", "https://example.net/x"},
        {"http://example.net", "https://example.net"},
        {"https://example.net", "https://example.net"},
        {"HTTP://example.net", "https://HTTP://example.net"},  // prefixes compare case-sensitively
        {"", "https://"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_base_url(in), out) << in;
}

// A path that names its own host replaces the base instead of being joined to it. A blank path is
// trimmed to nothing, which leaves the base and its slash.
TEST(Url, BuildEndpointJoinsWithExactlyOneSlash) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"https://a.net///", "/garbage.php", "https://a.net/garbage.php"},
        {"https://a.net/", "//cdn.net/g", "https://cdn.net/g"},  // protocol-relative
        {"a.net/speed", "empty.php", "https://a.net/speed/empty.php"},
        {"https://a.net", "http://b.net/up.php", "https://b.net/up.php"},
        {"https://a.net", "//c.net/x", "https://c.net/x"},
        {"https://a.net", "  ", "https://a.net/"},
    };
    for (const auto& [base, path, out] : cases) EXPECT_EQ(build_endpoint(base, path), out);
}

TEST(Url, DownloadEndpointGetsTheChunkCountOnce) {
    SpeedTestEngine engine;
    // The count goes only on a download path naming garbage.php, matched without regard to case.
    // An empty upload path falls back to empty.php, as an unset one does.
    const std::tuple<Server, Phase, std::string> cases[] = {
        {{.address = "a.net"}, Phase::Download, "https://a.net/garbage.php?ckSize=30"},
        {{.address = "a.net", .download_path = "GARBAGE.PHP?x=1"},
         Phase::Download,
         "https://a.net/GARBAGE.PHP?x=1&ckSize=30"},
        {{.address = "a.net", .download_path = "garbage.php?ckSize=100"},
         Phase::Download,
         "https://a.net/garbage.php?ckSize=100"},
        {{.address = "a.net", .download_path = "/data/stream.bin"},
         Phase::Download,
         "https://a.net/data/stream.bin"},
        {{.address = "a.net"}, Phase::Upload, "https://a.net/empty.php"},
        {{.address = "a.net", .upload_path = ""}, Phase::Upload, "https://a.net/empty.php"},
    };
    for (const auto& [server, phase, out] : cases) EXPECT_EQ(engine.endpoint(server, phase), out);
}

TEST(Url, HostPortAndRedirects) {
    const HostPort hp = host_port("https://Speed.Example.NET:8443/x");
    EXPECT_EQ(hp.host, "speed.example.net");
    EXPECT_EQ(hp.port, 8443);
    EXPECT_EQ(host_port("http://a.net").port, 80);
    // The brackets of an IPv6 address are stripped. Input without a host gives an empty host.
    EXPECT_EQ(host_port("https://[::1]/").host, "::1");
    EXPECT_EQ(host_port("https://").host, "");
    EXPECT_EQ(host_port("not a url").host, "");

    EXPECT_EQ(request_path("https://a.net"), "/");
    EXPECT_EQ(request_path("https://a.net/g.php?ckSize=30"), "/g.php?ckSize=30");
    EXPECT_EQ(append_query("/g.php?ckSize=30", "r=0.5"), "/g.php?ckSize=30&r=0.5");

    // An absolute path keeps the host and port 1, while a relative one replaces only the last
    // segment, g.php.
    EXPECT_EQ(resolve_location("https://a.net:1/x/g.php?c=1", "/data/garbage.php"),
              "https://a.net:1/data/garbage.php");
    EXPECT_EQ(resolve_location("https://a.net/x/g.php", "other.php"), "https://a.net/x/other.php");
    EXPECT_EQ(resolve_location("https://a.net/", "http://b.net:81/g"), "https://b.net:81/g");
    EXPECT_EQ(resolve_location("https://a.net/", ""), std::nullopt);
}

}  // namespace
}  // namespace mrv
