// The Qt-free core as a Windows program: the settings store with its secrets in Credential
// Manager, the engine against nginx over TLS, the site client against the dev site, and the
// update replacing a program for real.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/speed_test_engine.h"
#include "platform/credentials.h"
#include "platform/process.h"
#include "settings/config.h"
#include "site/api_client.h"
#include "support/recording_observer.h"
#include "update/update_manager.h"
#include "util/paths.h"
#include "util/version.h"
#include "wine_env.h"

namespace mrv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exercises the core through real Windows services and checks it from outside the object under
// test: secrets through a separately opened credential store, a measurement through the site's
// history, an update through the files on disk. The server addresses come from wine_test, so nginx
// and the dev site must be running before the engine, site and update tests. Tests that store
// settings each use a Config folder of their own, which keeps their files and secrets apart.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Server server_at(const std::string& name, const std::string& base) {
    // The id is the name as JSON text, quotes included, so nginx becomes "nginx" with its quote
    // marks.
    return {.id = ServerId{Json(name).dump()}, .name = name, .address = base};
}

TEST(WindowsSettings, SecretsLiveInCredentialManagerAndNeverInTheFile) {
    const std::string folder = "MiravelWindowsSettings";
    {
        // The inner block destroys this Config before the next one opens, so the values read there
        // come from storage and not from memory.
        Config config(folder);
        config.update({{"theme", "light"}, {"jwt", "eyJ.secret-token"}});
        ASSERT_TRUE(config.flush_credentials());
        EXPECT_EQ(config.dir(), app_data_dir(folder));
        // Credential Manager keeps it under the data folder's path.
        EXPECT_EQ(open_system_credential_store(5s)->read(path_utf8(config.dir()), "jwt"),
                  "eyJ.secret-token");
        const std::string file = read_all(config.path());
        // Finding the theme proves that the file was written and read. Without it, an empty result
        // from read_all would let the search for the secret pass.
        EXPECT_NE(file.find("light"), std::string::npos) << file;
        EXPECT_EQ(file.find("secret-token"), std::string::npos) << file;
    }
    {
        Config again(folder);
        EXPECT_EQ(again.get("theme"), "light");
        EXPECT_EQ(again.get("jwt"), "eyJ.secret-token");
        // Storing an empty text removes the entry: the store must then answer nullopt, not an
        // empty string.
        again.set("jwt", "");
        ASSERT_TRUE(again.flush_credentials());
    }
    EXPECT_EQ(open_system_credential_store(5s)->read(path_utf8(app_data_dir(folder)), "jwt"),
              std::nullopt);
}

class WindowsEngine : public ::testing::Test {
protected:
    // Declared before the engine, because the engine's initialiser uses it and members are built
    // in declaration order.
    std::shared_ptr<test::RecordingObserver> queue = std::make_shared<test::RecordingObserver>();
    SpeedTestEngine engine{nullptr, queue};
};

TEST_F(WindowsEngine, MeasuresNginxOverTls) {
    engine.set_servers({server_at("nginx", wine_test::nginx_base())});
    const auto record = engine.run_test({.phase_length = std::chrono::seconds(4)}, false, 1);
    ASSERT_TRUE(record);
    EXPECT_GT(record->dl, 0.0);
    EXPECT_GT(record->ul, 0.0);
    EXPECT_GT(record->ping, 0.0);
    // Jitter may be exactly zero on a steady connection, unlike the speeds and the ping.
    EXPECT_GE(record->jitter, 0.0);
}

TEST_F(WindowsEngine, RefusesAServerWhoseCertificateIsNotTrusted) {
    engine.set_servers({server_at("rogue", wine_test::nginx_rogue_base())});
    EXPECT_FALSE(engine.run_test({.phase_length = std::chrono::seconds(4)}, false, 2));
    bool error_reported = false;
    // Goes through all the events instead of expecting the error at a fixed place, since others
    // may be queued around it.
    for (const auto& event : test::drain(*queue)) error_reported |= event.kind == "error";
    EXPECT_TRUE(error_reported);
}

TEST(WindowsSite, AnAccountSavesAResultAndReadsItBack) {
    auto config = std::make_shared<Config>("MiravelWindowsSite");
    ApiClient client(config, {}, wine_test::devsite_base());
    // The process id makes a repeated run unlikely to meet an account that the dev site already
    // has. The check for exactly one history entry relies on the account being new.
    const std::string email = "anna-" + std::to_string(GetCurrentProcessId()) + "@example.ru";
    const auto [registered, why] = client.register_account("Анна", email, "correct-horse", true);
    ASSERT_TRUE(registered) << why;
    // Dropping the session from the registration means that the login has to obtain a token by
    // itself.
    client.logout_local();
    const auto [signed_in, reason] = client.login(email, "correct-horse");
    ASSERT_TRUE(signed_in) << reason;
    // The token went to Credential Manager, not into the settings file.
    ASSERT_TRUE(config->flush_credentials());
    // A missing entry is turned into an empty text, so one comparison catches both a missing and
    // an empty token.
    EXPECT_NE(open_system_credential_store(5s)->read(path_utf8(config->dir()), "jwt").value_or(""),
              "");
    const Json result = {{"dl", 93.4},
                         {"ul", 45.1},
                         {"ping", 12.0},
                         {"jitter", 1.5},
                         {"server_id", "1"},
                         {"device_id", "wine"},
                         {"network_type", "ETHERNET"}};
    const Outcome<SavedMeasurement> saved = client.save_measurement(result);
    // The message is evaluated only when the assertion fails. Otherwise std::get<SiteError> would
    // throw, as the variant holds the measurement.
    ASSERT_TRUE(std::holds_alternative<SavedMeasurement>(saved)) << std::get<SiteError>(saved).text;
    const auto history = client.history();
    ASSERT_TRUE(std::holds_alternative<std::vector<HistoryEntry>>(history))
        << std::get<SiteError>(history).text;
    const auto& measurements = std::get<std::vector<HistoryEntry>>(history);
    ASSERT_EQ(measurements.size(), 1u);
    // Compared exactly, so any rounding on the way to the site and back would fail.
    EXPECT_EQ(measurements[0].download, 93.4);
}

TEST(WindowsUpdate, TheRulesAreWindowsOnes) {
    EXPECT_EQ(HOST_OS, HostOs::Windows);
    // Compares the characters, where EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(USER_AGENT, "Miravel-Windows/2.1.0");
    EXPECT_TRUE(has_executable_header("MZ\x90", "Miravel-desktop-2.2.0.exe", HOST_OS));
    EXPECT_FALSE(
        has_executable_header("\x7f"
                              "ELF",
                              "Miravel-desktop-2.2.0.exe", HOST_OS));
}

// The stand-in for a released program writes the arguments it was started with beside itself.
TEST(WindowsUpdate, DirectReplacementSwapsTheProgramAndStartsTheNewOne) {
    wine_test::TempDir temp;
    const fs::path program_dir = temp.path() / "Program Files" / "Miravel";
    const fs::path exe = program_dir / "miravel.exe";
    fs::create_directories(program_dir);
    { std::ofstream(exe, std::ios::binary) << "MZ the old program"; }
    auto config = std::make_shared<Config>("MiravelWindowsUpdate");
    const fs::path download = config->dir() / "updates" / "Miravel-desktop-2.2.0.exe";
    fs::create_directories(download.parent_path());
    // The data folder outlives the test, so a download left by an interrupted run may still be
    // there and has to be overwritten.
    fs::copy_file(current_executable().parent_path() / "mrv_record_args.exe", download,
                  fs::copy_options::overwrite_existing);
    // Read before the install, which moves the download away.
    const std::string new_program = read_all(download);

    std::vector<std::string> log;
    UpdateManager manager(config, "desktop", "2.1.0",
                          [&](const std::string& line) { log.push_back(line); },
                          {wine_test::devsite_base(), exe, temp.path(), {}});
    ASSERT_TRUE(manager.install(download, "--updated"));
    EXPECT_EQ(read_all(exe), new_program);
    EXPECT_EQ(read_all(exe.string() + ".old"), "MZ the old program");
    EXPECT_FALSE(fs::exists(download));

    const fs::path args = exe.string() + ".args";
    // Waits at most 200 times 50 ms, ten seconds. The recorder renames its finished list into
    // place, so once the file exists it is complete.
    for (int i = 0; i < 200 && !fs::exists(args); ++i) std::this_thread::sleep_for(50ms);
    // The recorder writes in binary mode, so the lines end in a bare newline on Windows too.
    EXPECT_EQ(read_all(args), "started\n--updated\n");
    EXPECT_TRUE(log.empty()) << log.front();

    // The next start removes what the replacement left behind, once the old program is free.
    cleanup_old_executable(exe);
    EXPECT_FALSE(fs::exists(exe.string() + ".old"));
}

}  // namespace
}  // namespace mrv
