// The site client and the command line against the dev site over real HTTPS, the way a user's
// first session goes: an account, a saved result read back, the catalogue, a measured run.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "settings/config.h"
#include "site/api_client.h"
#include "support/devsite_process.h"
#include "support/fresh_dir.h"

namespace mrv {
namespace {

// The environment is set once, before the first test's site member is built, and the child
// processes inherit it. The site itself is an ordinary member, so each test gets a new process and
// sees no accounts from another test.
class SiteEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // OpenSSL takes its default trusted certificates from this variable. Clearing SSL_CERT_DIR
        // keeps an inherited folder from adding others.
        setenv("SSL_CERT_FILE", (devsite_test::certs_dir() + "/ca.pem").c_str(), 1);
        unsetenv("SSL_CERT_DIR");
        const std::string home = test::fresh_dir("e2e");
        setenv("LOCALAPPDATA", home.c_str(), 1);
    }
    // The dev site lists itself as the only test server, so a run needs nothing else.
    devsite_test::DevSite site{{"--list-self"}};
};

TEST_F(SiteEndToEnd, AccountSavesAResultAndReadsItBack) {
    auto config = std::make_shared<Config>("MiravelE2E");
    // The client shares this config object, which is how the test can watch the jwt entry appear
    // and vanish.
    ApiClient client(config, {}, site.base());
    const auto [registered, why] =
        client.register_account("Анна", "anna@example.ru", "correct-horse", true);
    ASSERT_TRUE(registered) << why;
    // Dropping the session first proves that the token checked below comes from the login, not
    // from the registration.
    client.logout_local();
    EXPECT_EQ(config->get("jwt"), "");
    const auto [signed_in, reason] = client.login("anna@example.ru", "correct-horse");
    ASSERT_TRUE(signed_in) << reason;
    EXPECT_NE(config->get("jwt"), "");

    const Json result = {{"dl", 93.4},
                         {"ul", 45.1},
                         {"ping", 12.0},
                         {"jitter", 1.5},
                         {"server_id", "1"},
                         {"device_id", "e2e"},
                         {"network_type", "ETHERNET"}};
    const Outcome<SavedMeasurement> saved = client.save_measurement(result);
    // The text after << is evaluated only when the assertion fails, and then the variant does hold
    // a SiteError; evaluated on success, std::get would throw.
    ASSERT_TRUE(std::holds_alternative<SavedMeasurement>(saved)) << std::get<SiteError>(saved).text;

    const auto history = client.history();
    ASSERT_TRUE(std::holds_alternative<std::vector<HistoryEntry>>(history))
        << std::get<SiteError>(history).text;
    const auto& measurements = std::get<std::vector<HistoryEntry>>(history);
    ASSERT_EQ(measurements.size(), 1u);
    // Compared exactly: the figure must survive the trip to the site and back as the same double,
    // with no rounding on the way.
    EXPECT_EQ(measurements[0].download, 93.4);

    const auto stats = client.stats();
    ASSERT_TRUE(std::holds_alternative<ProfileSummary>(stats)) << std::get<SiteError>(stats).text;
    EXPECT_EQ(std::get<ProfileSummary>(stats).total_tests, 1);
    // With a single saved result, the average has to equal that result.
    EXPECT_EQ(std::get<ProfileSummary>(stats).avg_upload, 45.1);
}

// Runs miravel-cli against the dev site and returns its exit status and standard output.
std::pair<int, std::string> run_cli(const std::string& site_base, const std::string& args) {
    // The address and program path sit in single quotes and so must not contain one; args is left
    // unquoted for the shell to split into words. Errors are thrown away to keep the output
    // parseable as JSON.
    const std::string command =
        "MIRAVEL_SITE_URL='" + site_base + "' '" + MRV_CLI_PATH + "' " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    // Reads until end of file before pclose, so a long output cannot fill the pipe and block the
    // command.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A command that did not exit normally gives -1, which cannot pass for success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(SiteEndToEnd, CommandLineListsTheCatalogueAndMeasuresItsBestServer) {
    const auto [list_status, list] = run_cli(site.base(), "--list --json");
    ASSERT_EQ(list_status, 0) << list;
    const Json servers = Json::parse(list);
    ASSERT_FALSE(servers.empty());
    EXPECT_EQ(servers[0]["server"], site.base());

    // No server is named here, so the command has to pick one from the catalogue itself, and the
    // record must show this site.
    const auto [run_status, run] = run_cli(site.base(), "--seconds 4 --threads 4 --json");
    ASSERT_EQ(run_status, 0) << run;
    const Json record = Json::parse(run);
    // Only a low floor is checked, because the real speed depends on the machine.
    EXPECT_GT(record["dl"].get<double>(), 1.0);
    EXPECT_GT(record["ul"].get<double>(), 1.0);
    EXPECT_EQ(record["server_url"], site.base());
}

}  // namespace
}  // namespace mrv
