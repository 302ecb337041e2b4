// The engine against test servers that misbehave: every phase ends on time with a true figure,
// and nothing is left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/speed_test_engine.h"
#include "support/hostile_server.h"
#include "support/recording_observer.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;
using Script = test::HostileScript;

std::string head(const std::string& lines) {
    return "HTTP/1.1 200 OK\r\n" + lines + "\r\n";
}

// Waits until the process is back to `baseline` descriptors and threads (workers of a phase may
// still be finishing just after it).
bool back_to(int descriptors, int threads) {
    for (int i = 0; i < 100; ++i) {
        if (test::open_descriptors() <= descriptors && test::running_threads() <= threads)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct Case {
    const char* name;
    Script script;
    Phase phase = Phase::Download;
};

TEST(HostileServer, EveryPhaseEndsOnTimeWithATrueFigure) {
    const std::string body(64 * 1024, 'x');
    const Case cases[] = {
        {"reset in the middle of a body",
         {.reply = head("Content-Length: 100000000\r\n") + body, .end = Script::End::Reset}},
        {"reset after the headers",
         {.reply = head("Content-Length: 100000000\r\n"), .end = Script::End::Reset}},
        {"reset before the handshake", {.start = Script::Start::ResetAtConnect}},
        {"silent before the handshake", {.start = Script::Start::SilentAtConnect}},
        {"silent after the handshake", {.end = Script::End::Stall}},
        {"headers one byte at a time",
         {.reply = head("Content-Length: 10\r\n"), .pace = 300ms, .end = Script::End::Stall}},
        {"a body one byte at a time",
         {.reply = head("Content-Length: 1000\r\n") + std::string(100, 'x'),
          .pace = 20ms,
          .end = Script::End::Stall}},
        {"headers without end",
         {.reply = "HTTP/1.1 200 OK\r\n",
          .end = Script::End::Repeat,
          .repeat = "X-Pad: " + std::string(1000, 'a') + "\r\n"}},
        {"a status line that is not HTTP", {.reply = "SSH-2.0-Server\r\n\r\n"}},
        {"a negative length", {.reply = head("Content-Length: -5\r\n") + body}},
        {"a length beyond any number",
         {.reply = head("Content-Length: 99999999999999999999999\r\n") + body}},
        {"a length the body never reaches", {.reply = head("Content-Length: 1000000\r\n") + "abc"}},
        {"broken chunk sizes", {.reply = head("Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n"}},
        {"chunk extensions and trailers",
         {.reply =
              head("Transfer-Encoding: chunked\r\n") + "4;ext=1\r\nabcd\r\n0\r\nX-T: 1\r\n\r\n",
          .end = Script::End::Stall}},
        {"interim answers without end",
         {.reply = "", .end = Script::End::Repeat, .repeat = "HTTP/1.1 100 Continue\r\n\r\n"}},
        {"gzip before chunked",
         {.reply = head("Transfer-Encoding: gzip, chunked\r\n") + "3\r\nabc\r\n0\r\n\r\n"}},
        {"a redirect to itself",
         {.reply = "HTTP/1.1 302 Found\r\nLocation: /garbage.php\r\nContent-Length: 0\r\n\r\n"}},
        {"a redirect to plain http",
         {.reply =
              "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/x\r\nContent-Length: 0\r\n\r\n"}},
        {"a redirect to another port",
         {.reply = "HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/garbage.php\r\n"
                   "Content-Length: 0\r\n\r\n"}},
        {"a redirect without a host",
         {.reply = "HTTP/1.1 302 Found\r\nLocation: https:///x\r\nContent-Length: 0\r\n\r\n"}},
        {"an upload refused before it is read",
         {.reply = "HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n"},
         Phase::Upload},
        {"an upload never answered", {.end = Script::End::Stall}, Phase::Upload},
        {"an upload read very slowly", {.end = Script::End::Sip}, Phase::Upload},
    };
    constexpr auto LENGTH = 2s;
    // ThreadSanitizer's runtime starts a thread of its own with the program's first one: it
    // belongs to the baseline, whichever case runs first.
    std::thread([] {}).join();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int descriptors = test::open_descriptors();
        const int threads = test::running_threads();
        {
            test::HostileServer server(c.script);
            SpeedTestEngine engine;
            const auto start = std::chrono::steady_clock::now();
            const double speed = engine.run_phase(
                c.phase, test::server_record("hostile", server.base()), LENGTH, 2, true);
            const auto took = std::chrono::steady_clock::now() - start;
            // The phase's length, one connect time-out and the workers' last second at the most.
            EXPECT_LT(took, LENGTH + SpeedTestEngine::CONNECT_TIMEOUT + 2s);
            EXPECT_TRUE(std::isfinite(speed));
            EXPECT_GE(speed, 0.0);
            // Whatever a broken server sends cannot add up to more than loopback carries.
            EXPECT_LT(speed, 100000.0);
        }
        EXPECT_TRUE(back_to(descriptors, threads))
            << test::open_descriptors() << " descriptors (were " << descriptors << "), "
            << test::running_threads() << " threads (were " << threads << ")";
    }
}

// A run whose phase moved nothing, or next to nothing, is no result: it fails and says what the
// server did. The cases run side by side, each against its own server, on two connections each:
// dozens of handshakes at once would make a loaded machine (sanitizers, the suite's other
// programs) the reason instead of the server.
TEST(HostileServer, ARunThatMeasuredNothingFailsWithWhatTheServerDid) {
    auto& nginx = test::TestServer::instance();
    struct Failing {
        const char* name;
        Script script;
        std::string reason;
        std::string dl_url = "";
        bool on_nginx = false;
    };
    const std::vector<Failing> cases = {
        {"every request 404",
         {},
         "скачивание не измерено: сервер отвечал статусом 404",
         "nonexistent/garbage.php",
         true},
        {"a redirect loop",
         {.reply = "HTTP/1.1 302 Found\r\nLocation: /garbage.php\r\nContent-Length: 0\r\n\r\n"},
         "скачивание не измерено: сервер перенаправлял запросы (статус 302), а данных не передал"},
        {"broken chunks",
         {.reply = head("Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n"},
         "скачивание не измерено: сервер прислал повреждённые данные (chunked)"},
        {"TLS never answered",
         {.start = Script::Start::SilentAtConnect},
         "скачивание не измерено: сервер не ответил ни на один запрос за 4 с"},
        {"silent after the handshake",
         {.end = Script::End::Stall},
         "скачивание не измерено: сервер не ответил ни на один запрос за 4 с"},
        {"a trickle",
         {.reply = head("Content-Length: 100000\r\n") + std::string(100, 'x'),
          .pace = 50ms,
          .end = Script::End::Stall},
         "скачивание не измерено: сервер передал лишь "},
        {"a body of one byte",
         {.reply = head("Content-Length: 1\r\n") + "x"},
         "скачивание не измерено: сервер передал лишь "},
    };
    std::vector<std::future<std::pair<bool, std::string>>> runs;
    for (const Failing& c : cases) {
        runs.push_back(std::async(std::launch::async, [&c, &nginx] {
            std::optional<test::HostileServer> hostile;
            if (!c.on_nginx) hostile.emplace(c.script);
            const std::string base = c.on_nginx ? nginx.base() : hostile->base();
            auto queue = std::make_shared<test::RecordingObserver>();
            SpeedTestEngine engine(nullptr, queue);
            const bool measured =
                engine
                    .run_test({.server = test::server_record(c.name, base, c.dl_url),
                               .phase_length = 4s,
                               .connections = 2},
                              true)
                    .has_value();
            std::string failure;
            for (const auto& event : test::drain(*queue))
                if (event.kind == "error") failure = event.args[0];
            return std::pair{measured, failure};
        }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto [measured, failure] = runs[i].get();
        EXPECT_FALSE(measured);
        EXPECT_EQ(failure.rfind("Ошибка замера: " + cases[i].reason, 0), 0u) << failure;
    }
}

// A server that answers at once with next to nothing is not asked again and again: each
// connection waits longer after every empty answer.
TEST(HostileServer, EmptyAnswersAreNotAskedForHundredsOfTimesASecond) {
    test::HostileServer server({.reply = head("Content-Length: 1\r\n") + "x"});
    SpeedTestEngine engine;
    // The latency probes' connects would count too.
    engine.set_loaded_latency(false);
    engine.run_phase(Phase::Download, test::server_record("hostile", server.base()), 3s, 2, true);
    // Without the pauses the two connections made thousands of requests in these three seconds.
    EXPECT_LT(server.connections(), 40);
}

// A certificate that fails its check ends the run with the reason, whatever else the server does.
TEST(HostileServer, CertificatesThatFailTheirCheckAreRefusedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"expired", "certificate has expired"},
        {"wrong-host", "IP address mismatch"},
        {"rogue", "self-signed certificate"},
    };
    for (const auto& [certificate, reason] : cases) {
        SCOPED_TRACE(certificate);
        test::HostileServer server({.certificate = certificate,
                                    .reply = head("Content-Length: 100000000\r\n"),
                                    .end = Script::End::Stall});
        auto queue = std::make_shared<test::RecordingObserver>();
        SpeedTestEngine engine(nullptr, queue);
        EXPECT_FALSE(engine.run_test(
            {.server = test::server_record("hostile", server.base()), .phase_length = 4s}, true));
        const auto events = test::drain(*queue);
        ASSERT_EQ(events.size(), 1u);
        const std::string text = events[0].args[0];
        EXPECT_EQ(text.rfind("Ошибка замера: сертификат сервера не прошёл проверку: ", 0), 0u)
            << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }
}

// Latency probes time the connect: against a port that accepts and then says nothing, or resets,
// they give a figure or say there was no answer, and nothing waits on it for long.
TEST(HostileServer, LatencyProbesEndOnTimeAgainstSilentAndResettingPorts) {
    for (const Script::Start start :
         {Script::Start::SilentAtConnect, Script::Start::ResetAtConnect}) {
        test::HostileServer server({.start = start});
        SpeedTestEngine engine;
        const auto begin = std::chrono::steady_clock::now();
        const std::optional<PingResult> latency =
            engine.measure_ping(test::server_record("hostile", server.base()));
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
        if (latency) {
            EXPECT_GE(latency->ping, 0.0);
            EXPECT_GE(latency->jitter, 0.0);
        }
    }
}

}  // namespace
}  // namespace mrv
