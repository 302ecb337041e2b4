#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include "engine/latency_probe.h"
#include "engine/loaded_latency.h"
#include "engine/speed_test_engine.h"
#include "net/tcp_socket.h"
#include "support/recording_observer.h"
#include "support/test_server.h"

namespace mrv {
namespace {

std::string refused_base() {
    return "https://127.0.0.1:" + std::to_string(test::free_port());
}

TEST(Latency, TcpProbesMeasureConnectTime) {
    auto& server = test::TestServer::instance();
    const auto ms = LatencyProbe::tcp_ping(server.base());
    ASSERT_TRUE(ms);
    EXPECT_GT(*ms, 0.0);
    EXPECT_FALSE(LatencyProbe::tcp_ping(refused_base()));
    EXPECT_FALSE(LatencyProbe::tcp_ping("https://"));

    EXPECT_TRUE(LatencyProbe::quick_ping(test::server_record("s", server.base())));
    EXPECT_FALSE(LatencyProbe::quick_ping(test::server_record("s", refused_base())));
}

// Under load SYNs get lost; a probe waiting for its time-out must not hold back the next ones,
// and every probe that timed out counts as a second.
TEST(Latency, LoadedProbesKeepTheirPaceWhenSynsAreLost) {
    test::Blackhole lossy;
    LoadedLatencyProber prober(lossy.base(), Route{});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const LoadedLatency lost = prober.finish();
    // About 15 probes reached their second in 2.5 s; the ten still under way are not counted.
    EXPECT_GE(lost.probes, LoadedLatencyProber::MIN_PROBES);
    EXPECT_LE(lost.probes, 16);
    EXPECT_EQ(lost.median, LoadedLatencyProber::TIMEOUT_MS);
    EXPECT_EQ(lost.p90, LoadedLatencyProber::TIMEOUT_MS);

    LoadedLatencyProber answered(test::TestServer::instance().base(),
                                 Route{.family = IpFamily::V4});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const LoadedLatency quick = answered.finish();
    EXPECT_GE(quick.probes, 12);
    EXPECT_LE(quick.probes, 16);
    ASSERT_TRUE(quick.median);
    EXPECT_LT(*quick.median, 100.0);

    EXPECT_EQ(LoadedLatencyProber("https://", Route{}).finish().probes, 0);
}

TEST(Latency, MeasurePingGivesPingAndJitter) {
    SpeedTestEngine engine;
    const auto latency =
        engine.measure_ping(test::server_record("s", test::TestServer::instance().base()));
    ASSERT_TRUE(latency);
    EXPECT_GT(latency->ping, 0.0);
    EXPECT_GE(latency->jitter, 0.0);
}

// When the TCP port does not answer, one HTTP request to the ping endpoint stands in.
TEST(Latency, FallsBackToOneHttpProbe) {
    auto& server = test::TestServer::instance();
    server.clear_access_log();
    SpeedTestEngine engine;
    auto record = test::server_record("s", refused_base());
    record.ping_path = server.base() + "/ping.php";
    const auto latency = engine.measure_ping(record);
    ASSERT_TRUE(latency);
    EXPECT_GT(latency->ping, 0.0);
    EXPECT_EQ(latency->jitter, 0.0);
    const auto log = server.access_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    // r= carries the Unix time with six decimals.
    EXPECT_TRUE(std::regex_match(log[0].uri, std::regex(R"(/ping\.php\?r=\d{10}\.\d{6})")))
        << log[0].uri;

    // A server that answers no probe gives no figures at all.
    EXPECT_FALSE(engine.measure_ping(test::server_record("s", refused_base())));
}

TEST(Latency, BestServerIsTheOneThatAnswers) {
    auto& server = test::TestServer::instance();
    auto queue = std::make_shared<test::RecordingObserver>();
    SpeedTestEngine engine(nullptr, queue);
    std::vector<Server> list;
    for (int i = 0; i < 3; ++i) list.push_back(test::server_record("dead", refused_base()));
    list.push_back(test::server_record("Москва", server.base()));
    engine.set_servers(list);

    const auto best = engine.find_best_server();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->server.name, "Москва");
    EXPECT_GT(best->latency.ping, 0.0);
    EXPECT_GE(best->latency.jitter, 0.0);
    const auto events = test::drain(*queue);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].args[0], "Поиск оптимального сервера…");
    EXPECT_TRUE(events[1].args[0].get<std::string>().starts_with("Сервер: Москва · "));
    EXPECT_TRUE(events[1].args[0].get<std::string>().ends_with(" мс"));

    // A given list wins over the engine's, even an empty one; silent searches say nothing.
    EXPECT_FALSE(engine.find_best_server(std::vector<Server>{}));
    EXPECT_FALSE(engine.find_best_server(
        std::vector<Server>{test::server_record("dead", refused_base())}, true));
    EXPECT_TRUE(test::drain(*queue).empty());
}

// The search keeps to its limit and to a stop, however many servers never answer: it takes no
// more servers once either comes, and its probes give up at once.
TEST(Latency, TheServerSearchEndsAtItsLimitAndAtAStop) {
    using Clock = std::chrono::steady_clock;
    const test::Blackhole silent;
    const auto silent_list = [&silent](int count) {
        std::vector<Server> list;
        for (int i = 0; i < count; ++i)
            list.push_back(test::server_record("silent " + std::to_string(i), silent.base()));
        return list;
    };
    {
        // A thousand silent servers before the one that answers: the search ends at its limit.
        SpeedTestEngine engine;
        std::vector<Server> list = silent_list(1000);
        list.push_back(test::server_record("Москва", test::TestServer::instance().base()));
        const auto start = Clock::now();
        EXPECT_THROW(engine.find_best_server(list, true), NetError);
        EXPECT_LT(Clock::now() - start, SpeedTestEngine::SEARCH_TIMEOUT + std::chrono::seconds(2));
    }
    {
        SpeedTestEngine engine;
        auto search = std::async(std::launch::async,
                                 [&] { return engine.find_best_server(silent_list(200), true); });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto stopped = Clock::now();
        engine.cancel();
        ASSERT_EQ(search.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_FALSE(search.get());
        EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(1));
    }
    {
        // A whole run stopped while it searches lets go as promptly.
        SpeedTestEngine engine;
        engine.set_servers(silent_list(200));
        auto run = std::async(std::launch::async, [&] { return engine.run_test({}, true, 3); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto stopped = Clock::now();
        engine.cancel(3);
        ASSERT_EQ(run.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_FALSE(run.get());
        EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(1));
    }
}

}  // namespace
}  // namespace mrv
