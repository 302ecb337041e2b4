#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <set>

#include "engine/speed_test_engine.h"
#include "support/fresh_dir.h"
#include "support/recording_observer.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using Json = nlohmann::ordered_json;

class Phase : public ::testing::Test {
protected:
    void SetUp() override { server().clear_access_log(); }
    static test::TestServer& server() { return test::TestServer::instance(); }
    std::vector<test::AccessLine> requests_to(const std::string& prefix) const {
        std::vector<test::AccessLine> lines;
        for (const auto& line : server().access_log())
            if (line.uri.starts_with(prefix)) lines.push_back(line);
        return lines;
    }
    std::shared_ptr<test::RecordingObserver> queue = std::make_shared<test::RecordingObserver>();
    SpeedTestEngine engine{nullptr, queue};
};

TEST_F(Phase, DownloadAndUploadMoveRealData) {
    const Server record = test::server_record("s", server().base());
    EXPECT_GT(engine.run_phase(mrv::Phase::Download, record, std::chrono::seconds(4), 4), 1.0);
    EXPECT_GT(engine.run_phase(mrv::Phase::Upload, record, std::chrono::seconds(4), 4), 1.0);

    const auto events = test::drain(*queue);
    std::vector<test::Report> ticks;
    std::copy_if(events.begin(), events.end(), std::back_inserter(ticks),
                 [](const test::Report& e) { return e.kind == "tick"; });
    ASSERT_GT(ticks.size(), 20u);
    std::map<std::string, double> progress_of;
    for (const auto& tick : ticks) {
        const std::string phase = tick.args[0];
        const double progress = tick.args[2].get<double>();
        EXPECT_GE(tick.args[1].get<double>(), 0.0);
        EXPECT_GE(progress, progress_of[phase]);
        progress_of[phase] = progress;
    }
    EXPECT_EQ(progress_of["download"], 1.0);
    EXPECT_EQ(progress_of["upload"], 1.0);
    EXPECT_EQ(events.back().kind, "phase_done");
    EXPECT_EQ(events.back().args[0], "upload");

    // Every download asks for the chunk count and a fresh cache-buster.
    for (const auto& line : requests_to("/garbage.php"))
        EXPECT_TRUE(
            std::regex_match(line.uri, std::regex(R"(/garbage\.php\?ckSize=30&r=0\.\d{6})")))
            << line.uri;
    // The same endpoint answers the uploads' bodies and the responsiveness probes' GETs, each
    // probe on a connection of its own.
    std::vector<test::AccessLine> uploads;
    for (const auto& line : requests_to("/empty.php")) {
        if (line.method == "GET") {
            EXPECT_EQ(line.connection_request, 1);
            continue;
        }
        EXPECT_EQ(line.method, "POST");
        EXPECT_EQ(line.content_length, "16777216");
        uploads.push_back(line);
    }
    ASSERT_FALSE(uploads.empty());
    // Upload connections that the server keeps open carry more than one body.
    EXPECT_TRUE(std::any_of(uploads.begin(), uploads.end(),
                            [](const auto& line) { return line.connection_request > 1; }));
}

// AES-128-GCM costs both ends about a third less CPU per byte than AES-256-GCM, which a TLS 1.2
// server picks from OpenSSL's default order.
TEST_F(Phase, BothDirectionsUseAes128GcmOverTls13AndTls12) {
    const struct {
        std::string base, protocol, cipher;
    } cases[] = {
        {server().base(), "TLSv1.3", "TLS_AES_128_GCM_SHA256"},
        {server().legacy_base(), "TLSv1.2", "ECDHE-RSA-AES128-GCM-SHA256"},
    };
    for (const auto& c : cases) {
        server().clear_access_log();
        const Server record = test::server_record("s", c.base);
        EXPECT_GT(engine.run_phase(mrv::Phase::Download, record, std::chrono::seconds(1), 2), 0.0)
            << c.base;
        EXPECT_GT(engine.run_phase(mrv::Phase::Upload, record, std::chrono::seconds(1), 2), 0.0)
            << c.base;
        std::set<std::string> methods;
        for (const auto& line : server().access_log()) {
            methods.insert(line.method);
            EXPECT_EQ(line.tls_protocol, c.protocol) << line.uri;
            EXPECT_EQ(line.tls_cipher, c.cipher) << line.uri;
        }
        EXPECT_EQ(methods, (std::set<std::string>{"GET", "POST"})) << c.base;
    }
}

TEST_F(Phase, NotFoundIsRetriedAndMeasuresNothing) {
    const Server record = test::server_record("s", server().base(), "/missing");
    EXPECT_EQ(engine.run_phase(mrv::Phase::Download, record, std::chrono::seconds(4), 2), 0.0);
    // Two workers retrying about every 30 ms for 4 s (fewer on a loaded machine).
    EXPECT_GT(requests_to("/missing").size(), 10u);
    for (const auto& event : test::drain(*queue))
        if (event.kind == "tick") {
            EXPECT_EQ(event.args[1], 0.0);
        }
}

TEST_F(Phase, RefusedLargeBodiesShrinkToTwoMebibytesForTheRestOfThePhase) {
    const Server record = test::server_record("s", server().base(), "", "/small/empty.php");
    EXPECT_GT(engine.run_phase(mrv::Phase::Upload, record, std::chrono::seconds(4), 3), 0.0);
    auto lines = requests_to("/small/empty.php");
    ASSERT_GT(lines.size(), 10u);
    // nginx logs a refusal only once it has done with the connection, so a small body sent after
    // it can be logged first.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.status == 413 && l.content_length == "16777216";
    }));
    // Once a refusal has been read, bodies shrink: every 2 MiB body is accepted, and the phase
    // ends on them. (A full-size body may still be refused after the first small one: the server
    // can cut a connection before its refusal is read.)
    ASSERT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const auto& l) { return l.content_length == "2097152"; }),
              lines.end());
    for (const auto& line : lines) {
        if (line.content_length == "2097152") {
            EXPECT_EQ(line.status, 200);
        }
    }
    for (auto it = lines.end() - 3; it < lines.end(); ++it)
        EXPECT_EQ(it->content_length, "2097152");

    // The next upload phase starts again with full-size bodies. (A small body cut off at the end
    // of the first phase can be logged after the log is cleared, so look for any full-size one:
    // had the shrink carried over, there would be none.)
    server().clear_access_log();
    engine.run_phase(mrv::Phase::Upload, record, std::chrono::seconds(4), 3);
    lines = requests_to("/small/empty.php");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& l) { return l.content_length == "16777216"; }));
}

TEST_F(Phase, RedirectsAreFollowedOverHttps) {
    const std::pair<const char*, const char*> cases[] = {
        {"/redir-rel/garbage.php", "relative location"},
        {"/redir-abs/garbage.php", "absolute http:// location"},
    };
    for (const auto& [path, what] : cases) {
        server().clear_access_log();
        const Server record = test::server_record("s", server().base(), path);
        EXPECT_GT(engine.run_phase(mrv::Phase::Download, record, std::chrono::seconds(4), 2), 1.0)
            << what;
        const auto followed = requests_to("/data/garbage.php");
        ASSERT_FALSE(followed.empty()) << what;
        for (const auto& line : followed) {
            EXPECT_EQ(line.scheme, "https") << what;
            EXPECT_EQ(line.status, 200) << what;
        }
    }
}

TEST_F(Phase, BodiesWithoutLengthCountAsData) {
    for (const char* path : {"/chunked/garbage.php", "/close/garbage.php"}) {
        const Server record = test::server_record("s", server().base(), path);
        EXPECT_GT(engine.run_phase(mrv::Phase::Download, record, std::chrono::seconds(4), 2), 1.0)
            << path;
    }
}

TEST(ConnectionCount, FollowsTheThreadsSetting) {
    const std::string dir = test::fresh_dir("count");
    setenv("LOCALAPPDATA", dir.c_str(), 1);
    auto config = std::make_shared<Config>("MiravelCount");
    const Settings settings(config);
    const auto planned = [&settings](const RunChoices& choices = {}) {
        return plan_run(settings, choices);
    };
    const std::tuple<Json, int, int> cases[] = {
        {8, 8, 12},     {200, 96, 96},  {1, 2, 12},        {"abc", 32, 24},
        {"16", 16, 12}, {40.9, 40, 30}, {nullptr, 32, 24}, {0, 32, 24},
    };
    for (const auto& [setting, download, upload] : cases) {
        config->set("threads", setting, false);
        const int asked = planned().connections;
        EXPECT_EQ(SpeedTestEngine::connection_count(mrv::Phase::Download, asked), download)
            << setting;
        EXPECT_EQ(SpeedTestEngine::connection_count(mrv::Phase::Upload, asked), upload) << setting;
    }
    EXPECT_EQ(SpeedTestEngine::connection_count(mrv::Phase::Download,
                                                planned({.connections = 1}).connections),
              2);
    EXPECT_EQ(SpeedTestEngine::connection_count(mrv::Phase::Upload,
                                                planned({.connections = 500}).connections),
              96);
    EXPECT_EQ(SpeedTestEngine::connection_count(mrv::Phase::Upload, RunPlan{}.connections), 24);

    // Phase lengths of a run.
    const auto length = [&](const RunChoices& choices = {}) {
        return SpeedTestEngine::phase_length(planned(choices).phase_length).count();
    };
    EXPECT_EQ(length({.phase_length = std::chrono::seconds(2)}), 4.0);
    EXPECT_EQ(length({.phase_length = std::chrono::seconds(100)}), 30.0);
    config->set("test_seconds", 0, false);
    EXPECT_EQ(length(), 10.0);
    config->set("test_seconds", "7", false);
    EXPECT_EQ(length(), 7.0);
    // A stored length that is no finite number is the default one, as with every setting; one
    // given to the run fails it instead of running a phase forever.
    for (const char* bad : {"soon", "nan", "inf", "-inf", " NAN "}) {
        config->set("test_seconds", bad, false);
        EXPECT_EQ(length(), 10.0) << bad;
    }
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(length({.phase_length = std::chrono::duration<double>(bad)}),
                     std::invalid_argument)
            << bad;
    EXPECT_EQ(SpeedTestEngine::phase_length(RunPlan{}.phase_length).count(), 10.0);
}

}  // namespace
}  // namespace mrv
