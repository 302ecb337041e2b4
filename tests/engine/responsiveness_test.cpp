// Responsiveness: the trimmed mean, the round trips a minute and the confidence rule as tables,
// and the probes themselves against nginx on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "engine/responsiveness.h"
#include "engine/responsiveness_prober.h"
#include "net/route.h"
#include "net/tls_context.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;

// `count` times of `ms`, then `tail`.
std::vector<double> times_then(int count, double ms, std::vector<double> tail) {
    std::vector<double> values(static_cast<std::size_t>(count), ms);
    values.insert(values.end(), tail.begin(), tail.end());
    return values;
}

TEST(Responsiveness, TrimmedMeanDropsWhatLiesAboveThe95thPercentile) {
    const struct {
        const char* name;
        std::vector<double> values;
        std::optional<double> mean;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"one", {7}, 7.0},
        // Nineteen or fewer values keep them all: the 95th percentile is the largest.
        {"nineteen", times_then(18, 1, {20}), 38.0 / 19},
        // Of twenty the largest goes, whatever order they came in.
        {"twenty", times_then(19, 1, {900}), 1.0},
        {"twenty, the largest first",
         {900, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         1.0},
        // Of forty the two largest; of 41 also two (the 95th percentile is the 39th).
        {"forty", times_then(38, 2, {1000, 5000}), 2.0},
        {"forty-one", times_then(38, 2, {3, 1000, 5000}), 79.0 / 39},
        {"ties at the cut", times_then(20, 5, {}), 5.0},
    };
    for (const auto& c : cases) {
        const auto mean = trimmed_mean(c.values);
        ASSERT_EQ(mean.has_value(), c.mean.has_value()) << c.name;
        EXPECT_NEAR(mean.value_or(0), c.mean.value_or(0), 1e-12) << c.name;
    }
}

std::vector<ProbeTimes> repeated(int count, ProbeTimes times) {
    return std::vector<ProbeTimes>(static_cast<std::size_t>(count), times);
}

TEST(Responsiveness, RoundTripsAMinuteComeFromTheMeanOfTheThreeTrimmedMeans) {
    const struct {
        const char* name;
        std::vector<ProbeTimes> probes;
        std::optional<double> rpm;
    } cases[] = {
        {"no probes", {}, std::nullopt},
        // (10 + 20 + 30) / 3 = 20 ms: 3000 round trips a minute.
        {"steady", repeated(20, {10, 20, 30}), 3000.0},
        // Plain HTTP has no handshake: the mean of two.
        {"plain http", repeated(20, {10, std::nullopt, 30}), 3000.0},
        {"times of zero", repeated(5, {0, 0.0, 0}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto rpm = round_trips_per_minute(c.probes);
        ASSERT_EQ(rpm.has_value(), c.rpm.has_value()) << c.name;
        EXPECT_NEAR(rpm.value_or(0), c.rpm.value_or(0), 1e-9) << c.name;
    }
    // One stalled probe in twenty is trimmed away in each of the three.
    std::vector<ProbeTimes> stalled = repeated(19, {10, 20, 30});
    stalled.push_back({1000, 2000, 3000});
    EXPECT_NEAR(*round_trips_per_minute(stalled), 3000.0, 1e-9);
}

// `count` probes whose round trip (the same in all three steps) steps from `first` ms by
// `step` ms a probe.
std::vector<ProbeTimes> drifting(int count, double first, double step) {
    std::vector<ProbeTimes> probes;
    for (int i = 0; i < count; ++i) {
        const double ms = first + step * i;
        probes.push_back({ms, ms, ms});
    }
    return probes;
}

TEST(Responsiveness, ConfidenceFollowsTheCountAndHowSteadyTheQuartersStay) {
    const struct {
        const char* name;
        std::vector<ProbeTimes> probes;
        Confidence confidence;
    } cases[] = {
        {"steady and many", drifting(40, 20, 0), Confidence::High},
        {"steady at twenty", drifting(20, 20, 0), Confidence::High},
        {"steady but nineteen", drifting(19, 20, 0), Confidence::Medium},
        {"steady at ten", drifting(10, 20, 0), Confidence::Medium},
        {"steady but nine", drifting(9, 20, 0), Confidence::Low},
        {"too few for quarters", drifting(3, 20, 0), Confidence::Low},
        // 20 → 39.5 ms over forty probes: the quarters' RPM spread by some 20 %.
        {"drifting", drifting(40, 20, 0.5), Confidence::Low},
        // 20 → 25.85 ms: about 7 %, too much for high.
        {"drifting a little", drifting(40, 20, 0.15), Confidence::Medium},
    };
    for (const auto& c : cases)
        EXPECT_EQ(responsiveness_confidence(c.probes), c.confidence) << c.name;
}

TEST(Responsiveness, TheSummaryNeedsFiveProbesAndRoundsToWholeRoundTrips) {
    EXPECT_EQ(summarize_responsiveness(drifting(4, 20, 0)), (Responsiveness{.probes = 4}));
    EXPECT_EQ(summarize_responsiveness(repeated(5, {7, 7, 7})),
              (Responsiveness{.probes = 5, .rpm = 8571.0, .confidence = Confidence::Low}));
    for (const Confidence c : {Confidence::Low, Confidence::Medium, Confidence::High})
        EXPECT_EQ(confidence_from_name(confidence_name(c)), c);
    EXPECT_EQ(confidence_from_name("высокая"), std::nullopt);
}

// Fresh connections to nginx: each probe a TCP connect, a TLS handshake and a GET of empty.php,
// one about every 100 ms, on the run's route, whose meter counts what they moved.
TEST(Responsiveness, ProbesTimeEveryStepOfAFreshConnection) {
    auto& server = test::TestServer::instance();
    server.clear_access_log();
    const auto tls = std::make_shared<TlsContext>();
    const Route route{.family = IpFamily::V4, .meter = std::make_shared<WireMeter>()};
    ResponsivenessProber prober(server.base() + "/empty.php", tls, route);
    const auto started = ResponsivenessProber::Clock::now();
    const std::atomic<bool> never{false};
    prober.wait_for(12, started + 5s, never);
    const auto waited = ResponsivenessProber::Clock::now() - started;
    const Responsiveness figures = prober.finish();
    EXPECT_GE(figures.probes, 12);
    // Twelve probes a tenth of a second apart take some 1.1 s: the pace holds.
    EXPECT_GE(waited, 1000ms);
    ASSERT_TRUE(figures.rpm);
    // Loopback: well under 20 ms a step.
    EXPECT_GT(*figures.rpm, 3000.0);
    EXPECT_TRUE(figures.confidence);
    const auto moved = route.meter->total();
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->received, 0u);
    EXPECT_GT(moved->sent, 0u);

    const auto log = server.access_log();
    ASSERT_GE(log.size(), 12u);
    for (const auto& line : log) {
        EXPECT_EQ(line.method, "GET");
        EXPECT_TRUE(line.uri.starts_with("/empty.php?r=")) << line.uri;
        EXPECT_EQ(line.connection_request, 1) << "every probe on a fresh connection";
    }
}

// A server that never completes a connect gives no figure, and stopping does not wait for the
// probes under way.
TEST(Responsiveness, AServerThatNeverAnswersGivesNoFigureAndStopsAtOnce) {
    test::Blackhole silent;
    const auto tls = std::make_shared<TlsContext>();
    ResponsivenessProber prober(silent.base() + "/empty.php", tls, Route{});
    const std::atomic<bool> never{false};
    prober.wait_for(1, ResponsivenessProber::Clock::now() + 500ms, never);
    const auto stopping = ResponsivenessProber::Clock::now();
    const Responsiveness figures = prober.finish();
    EXPECT_LT(ResponsivenessProber::Clock::now() - stopping, 500ms);
    EXPECT_EQ(figures, Responsiveness{});

    const std::atomic<bool> stop{true};
    ResponsivenessProber stopped(silent.base() + "/empty.php", tls, Route{});
    const auto before = ResponsivenessProber::Clock::now();
    stopped.wait_for(1, before + 5s, stop);
    EXPECT_LT(ResponsivenessProber::Clock::now() - before, 500ms);
}

}  // namespace
}  // namespace mrv
