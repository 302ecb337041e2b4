#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/responsiveness.h"
#include "engine/speed_test_engine.h"
#include "site/result_record_json.h"
#include "support/fresh_dir.h"
#include "support/recording_observer.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

std::string status_text(const test::Report& event) {
    return event.kind == "status" ? event.args[0].get<std::string>() : "";
}

RunPlan plan(std::optional<Server> server, std::chrono::duration<double> length,
             IpFamily family = IpFamily::Any) {
    return {.server = std::move(server), .phase_length = length, .family = family};
}

// The kinds in order, with consecutive ticks folded into one, and statuses spelled out.
std::vector<std::string> outline(const std::vector<test::Report>& events) {
    std::vector<std::string> result;
    for (const auto& event : events) {
        std::string item = event.kind;
        if (event.kind == "status" || event.kind == "error")
            item += ":" + event.args[0].get<std::string>();
        if (event.kind == "phase" || event.kind == "phase_done" || event.kind == "tick")
            item += ":" + event.args[0].get<std::string>();
        if (result.empty() || result.back() != item || event.kind != "tick") result.push_back(item);
    }
    return result;
}

class Run : public ::testing::Test {
protected:
    static test::TestServer& server() { return test::TestServer::instance(); }
    std::shared_ptr<test::RecordingObserver> queue = std::make_shared<test::RecordingObserver>();
    SpeedTestEngine engine{nullptr, queue};
};

TEST_F(Run, FullRunReportsEveryStepInOrder) {
    engine.set_servers({test::server_record("Москва", server().base())});
    const auto record = engine.run_test(plan(std::nullopt, 4s), false, 7);
    ASSERT_TRUE(record);

    const auto events = test::drain(*queue);
    // Every event says which run it belongs to.
    for (const auto& event : events) EXPECT_EQ(event.run, 7u) << event.kind;
    auto steps = outline(events);
    ASSERT_GT(steps.size(), 2u);
    EXPECT_TRUE(steps[1].starts_with("status:Сервер: Москва · "));
    steps[1] = "status:Сервер: …";
    const std::vector<std::string> expected = {"status:Поиск оптимального сервера…",
                                               "status:Сервер: …",
                                               "status:Проверка задержки: Москва",
                                               "ping",
                                               "status:Скачивание",
                                               "phase:download",
                                               "tick:download",
                                               "phase_done:download",
                                               "status:Отдача",
                                               "phase:upload",
                                               "tick:upload",
                                               "phase_done:upload",
                                               "result",
                                               "status:Замер завершён"};
    EXPECT_EQ(steps, expected);

    const Json json = to_json(*record);
    std::vector<std::string> fields;
    for (const auto& [key, value] : json.items()) fields.push_back(key);
    EXPECT_EQ(fields,
              (std::vector<std::string>{
                  "dl", "ul", "ping", "jitter", "server_id", "server", "server_url", "timestamp",
                  "version", "loaded_latency", "ip_family", "connection", "data_used", "idle_ping",
                  "responsiveness", "tcp", "limits", "client_cpu_seconds_per_gb"}));
    EXPECT_EQ(json["ip_family"], "ipv4");
    // The program spent some CPU time on every phase's bytes; what limited the run is a list.
    for (const char* direction : {"download", "upload"}) {
        const Json& cpu = json["client_cpu_seconds_per_gb"][direction];
        ASSERT_TRUE(cpu.is_number()) << direction;
        EXPECT_GT(cpu.get<double>(), 0.0) << direction;
    }
    EXPECT_TRUE(json["limits"].is_array());
    // On loopback: the interface that holds 127.0.0.1, and more bytes than the payload moved.
    EXPECT_EQ(json["connection"]["kind"], "loopback");
    EXPECT_EQ(json["connection"]["local_address"], "127.0.0.1");
    EXPECT_GT(json["data_used"]["download_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_GT(json["data_used"]["upload_bytes"].get<std::uint64_t>(), 0u);
    // About every 100 ms after each phase's warm-up: some 28 round trips in 2.8 s.
    for (const char* direction : {"download", "upload"}) {
        SCOPED_TRACE(direction);
        const Json& loaded = json["loaded_latency"][direction];
        EXPECT_GE(loaded["probes"].get<int>(), 10);
        EXPECT_LE(loaded["probes"].get<int>(), 30);
        ASSERT_TRUE(loaded["median"].is_number());
        EXPECT_GT(loaded["median"].get<double>(), 0.0);
        EXPECT_GE(loaded["p90"].get<double>(), loaded["median"].get<double>());
        EXPECT_GE(loaded["p99"].get<double>(), loaded["p90"].get<double>());
        EXPECT_LE(loaded["min"].get<double>(), loaded["median"].get<double>());
    }
    // Responsiveness: twenty probes before the download, then about every 100 ms after each
    // phase's warm-up. The one nginx worker, busy with the phase, takes its time with their
    // handshakes: fewer finish under load than were started.
    for (const char* phase : {"idle", "download", "upload"}) {
        SCOPED_TRACE(phase);
        const Json& figures = json["responsiveness"][phase];
        const int probes = figures["probes"].get<int>();
        EXPECT_GE(probes, 1);
        EXPECT_LE(probes, 30);
        const bool enough = probes >= LEAST_RESPONSIVENESS_PROBES;
        EXPECT_EQ(figures["rpm"].is_number(), enough);
        EXPECT_EQ(figures["confidence"].is_string(), enough);
    }
    const Json& idle_figures = json["responsiveness"]["idle"];
    EXPECT_EQ(idle_figures["probes"], SpeedTestEngine::IDLE_RESPONSIVENESS_PROBES);
    EXPECT_GT(idle_figures["rpm"].get<double>(), 0.0);
    // The kernel's view of the load connections: on loopback round trips of well under 50 ms
    // and little sent again (on a busy machine tail loss probes still resend a segment now and
    // then: a few percent); only the sending side knows what it retransmitted.
    for (const char* direction : {"download", "upload"}) {
        SCOPED_TRACE(direction);
        const Json& tcp = json["tcp"][direction];
        EXPECT_GT(tcp["samples"].get<int>(), 10);
        ASSERT_TRUE(tcp["srtt_median_ms"].is_number());
        EXPECT_LT(tcp["srtt_median_ms"].get<double>(), 50.0);
        EXPECT_LE(tcp["min_rtt_ms"].get<double>(), tcp["srtt_median_ms"].get<double>());
    }
    EXPECT_TRUE(json["tcp"]["download"]["retransmitted_percent"].is_null());
    EXPECT_GE(json["tcp"]["upload"]["retransmitted_percent"].get<double>(), 0.0);
    EXPECT_LT(json["tcp"]["upload"]["retransmitted_percent"].get<double>(), 10.0);
    const Json& idle = json["idle_ping"];
    EXPECT_EQ(idle["probes"], 8);
    EXPECT_LE(idle["min"].get<double>(), idle["median"].get<double>());
    EXPECT_LE(idle["median"].get<double>(), idle["max"].get<double>());
    EXPECT_GT(json["dl"].get<double>(), 1.0);
    EXPECT_GT(json["ul"].get<double>(), 1.0);
    EXPECT_GT(json["ping"].get<double>(), 0.0);
    EXPECT_EQ(json["server_id"], "Москва");
    EXPECT_EQ(json["server_url"], server().base());
    EXPECT_EQ(json["version"], "2.1.0");
    EXPECT_TRUE(json["timestamp"].is_number_integer());
}

TEST_F(Run, FailuresAreReportedAsErrors) {
    // Nothing to choose from (no catalogue yet).
    EXPECT_FALSE(engine.run_test());
    EXPECT_EQ(outline(test::drain(*queue)),
              std::vector<std::string>{"error:Нет доступных серверов"});

    const std::string dead = "https://127.0.0.1:" + std::to_string(test::free_port());
    EXPECT_FALSE(engine.run_test(plan(test::server_record("dead", dead), 4s), true));
    EXPECT_EQ(outline(test::drain(*queue)), std::vector<std::string>{"error:Сервер не отвечает"});
}

// Every connection keeps to the chosen family; a server without an address of it is named so.
TEST_F(Run, TheAddressFamilyHoldsForEveryConnection) {
    struct Case {
        std::string base;
        IpFamily family;
        std::string error;
    };
    for (const Case& c : {Case{server().base(), IpFamily::V6, "У сервера нет адреса IPv6"},
                          Case{server().base6(), IpFamily::V4, "У сервера нет адреса IPv4"}}) {
        SCOPED_TRACE(c.base);
        EXPECT_FALSE(engine.run_test(plan(test::server_record("s", c.base), 4s, c.family), true));
        EXPECT_EQ(outline(test::drain(*queue)), std::vector<std::string>{"error:" + c.error});
    }
    // The search skips servers without an address of the family.
    engine.set_servers({test::server_record("v4", server().base())});
    EXPECT_FALSE(engine.run_test(plan(std::nullopt, 4s, IpFamily::V6), true));
    EXPECT_EQ(outline(test::drain(*queue)),
              std::vector<std::string>{"error:Нет доступных серверов с адресом IPv6"});

    engine.set_servers(
        {test::server_record("v4", server().base()), test::server_record("v6", server().base6())});
    const auto record = engine.run_test(plan(std::nullopt, 4s, IpFamily::V6), true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->server, "v6");
    EXPECT_EQ(record->ip_family, IpFamily::V6);
    EXPECT_GE(record->loaded_upload.probes, 10);
    EXPECT_GT(record->ul, 1.0);
}

TEST_F(Run, UntrustedCertificateFailsTheRunAndSaysWhy) {
    EXPECT_FALSE(
        engine.run_test(plan(test::server_record("rogue", server().rogue_base()), 4s), true));
    const auto events = test::drain(*queue);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "error");
    const std::string text = events[0].args[0];
    EXPECT_TRUE(text.starts_with("Ошибка замера: сертификат сервера не прошёл проверку")) << text;
}

// The window stops a run by its number: a stop pressed before the run's worker started it still
// stops it, and stops nothing after it.
TEST_F(Run, AStopByNumberCountsBeforeTheRunStartsAndOnlyForThatRun) {
    engine.set_servers({test::server_record("ok", server().base())});
    engine.cancel(5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine.run_test(plan(std::nullopt, 30s), false, 5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // far from two 30 s phases
    const auto stopped = outline(test::drain(*queue));
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back(), "status:Замер отменён");

    const std::string dead = "https://127.0.0.1:" + std::to_string(test::free_port());
    EXPECT_FALSE(engine.run_test(plan(test::server_record("dead", dead), 4s), true, 6));
    EXPECT_EQ(outline(test::drain(*queue)), std::vector<std::string>{"error:Сервер не отвечает"});
}

// Starts a run on a worker thread and cancels it once `ready` says so.
template <class Ready>
std::pair<std::optional<ResultRecord>, std::vector<test::Report>> cancel_when(
    SpeedTestEngine& engine, test::RecordingObserver& queue, std::optional<Server> server,
    Ready ready, std::chrono::seconds bound = 2s) {
    // By default: within a sampling pass or a probe, never a whole phase.
    auto run = std::async(std::launch::async, [&] { return engine.run_test(plan(server, 4s)); });
    std::vector<test::Report> events;
    while (run.wait_for(0s) != std::future_status::ready) {
        if (auto event = queue.pop_for(20ms)) {
            events.push_back(*event);
            if (ready(events)) break;
        }
    }
    engine.cancel();
    const auto cancelled_at = std::chrono::steady_clock::now();
    auto record = run.get();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, bound);
    for (auto& event : test::drain(queue)) events.push_back(std::move(event));
    return {record, events};
}

TEST_F(Run, CancelDuringTheServerSearchStartsNoPhase) {
    test::Blackhole slow;  // keeps the search busy with probes that time out
    engine.set_servers(
        {test::server_record("slow", slow.base()), test::server_record("ok", server().base())});
    // Probes already under way finish first (up to 2.7 s against the slow server).
    const auto [record, events] = cancel_when(
        engine, *queue, std::nullopt,
        [](const auto& seen) { return status_text(seen.back()) == "Поиск оптимального сервера…"; },
        6s);
    EXPECT_FALSE(record);
    for (const auto& event : events) EXPECT_NE(event.kind, "phase");
    EXPECT_EQ(status_text(events.back()), "Замер отменён");
}

TEST_F(Run, CancelDuringTheLatencyMeasurementStartsNoPhase) {
    const auto [record, events] =
        cancel_when(engine, *queue, test::server_record("ok", server().base()),
                    [](const auto& seen) { return seen.back().kind == "status"; });
    EXPECT_FALSE(record);
    for (const auto& event : events) EXPECT_NE(event.kind, "phase");
    EXPECT_EQ(status_text(events.back()), "Замер отменён");
}

TEST_F(Run, CancelDuringTheDownloadEndsThatPhaseAndSkipsTheUpload) {
    const auto [record, events] = cancel_when(
        engine, *queue, test::server_record("ok", server().base()),
        [](const auto& seen) { return seen.back().kind == "tick" && seen.back().args[3] > 0.5; });
    EXPECT_FALSE(record);
    const auto steps = outline(events);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "phase_done:download"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "phase:upload"), steps.end());
    EXPECT_EQ(steps.back(), "status:Замер отменён");
}

TEST_F(Run, SilentRunStillAnnouncesItsCancel) {
    auto run = std::async(std::launch::async, [&] {
        return engine.run_test(plan(test::server_record("ok", server().base()), 4s), true);
    });
    std::this_thread::sleep_for(30ms);
    engine.cancel();
    EXPECT_FALSE(run.get());
    EXPECT_EQ(outline(test::drain(*queue)), std::vector<std::string>{"status:Замер отменён"});
}

// The caller settles a run's plan before it starts: settings changed while it runs (the window's
// settings dialog) do not reach it.
TEST(RunPlanTest, ARunKeepsItsPlanWhenTheSettingsChange) {
    const std::string dir = test::fresh_dir("plan");
    setenv("LOCALAPPDATA", dir.c_str(), 1);
    auto config = std::make_shared<Config>("MiravelPlan");
    config->update({{"test_seconds", 4}, {"threads", 4}, {"ip_family", "ipv4"}});
    // Changes the settings once the run has measured its ping, before its phases begin.
    struct SettingsChanger : EngineObserver {
        std::shared_ptr<Config> config;
        void on_ping(std::uint64_t /*run*/, const PingResult& /*ping*/) override {
            config->update({{"test_seconds", 30}, {"threads", 96}, {"ip_family", "ipv6"}});
        }
    };
    auto changer = std::make_shared<SettingsChanger>();
    changer->config = config;
    SpeedTestEngine engine(config, changer);
    const RunPlan plan =
        plan_run(Settings(config),
                 {.server = test::server_record("v4", test::TestServer::instance().base())});

    const auto start = std::chrono::steady_clock::now();
    const auto record = engine.run_test(plan, false);
    // Two phases of 30 s, or none at all over IPv6 to a server without such an address, had the
    // run read the settings again.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ip_family, IpFamily::V4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
}  // namespace mrv
