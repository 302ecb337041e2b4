#include <gtest/gtest.h>

#include <cmath>

#include "engine/latency_stats.h"
#include "engine/phase_speed.h"
#include "engine/speed_test_engine.h"

namespace mrv {
namespace {

// Samples every 80 ms at a steady `rate_mbps`, with an optional burst.
std::vector<Sample> steady(double seconds, double rate_mbps, double burst_from = -1,
                           double burst_to = -1, double burst_mbps = 0) {
    std::vector<Sample> samples;
    double bytes = 0;
    for (double t = 0; t <= seconds + 1e-9; t += 0.08) {
        samples.push_back({t, static_cast<std::uint64_t>(bytes)});
        const bool burst = t >= burst_from && t < burst_to;
        bytes += (burst ? burst_mbps : rate_mbps) * 1e6 / 8 * 0.08;
    }
    return samples;
}

TEST(PhaseSpeed, PeakWindowFindsTheBurstAndStaysUnderItsWidth) {
    const auto samples = steady(10, 100, 5.0, 6.2, 400);
    const double peak = peak_window(samples, 2.0, 10.0, 1.5);
    // The best window lies inside the burst but spans under 1.5 s: 1.44 s with 80 ms samples,
    // of which the burst fills 1.2 s.
    EXPECT_GT(peak, 300);
    EXPECT_LT(peak, 400);
    EXPECT_NEAR(peak_window(steady(10, 100), 2.0, 10.0, 1.5), 100, 0.5);
}

TEST(PhaseSpeed, PeakWindowEdgeCases) {
    EXPECT_EQ(peak_window({}, 0, 10, 1.5), 0.0);
    EXPECT_EQ(peak_window({{1.0, 100}}, 0, 10, 1.5), 0.0);
    // Windows of 0.05 s or less are ignored.
    EXPECT_EQ(peak_window({{1.0, 0}, {1.04, 1000000}}, 0, 10, 1.5), 0.0);
    // A window cut short by the end of the samples does not count, however fast.
    auto tail = steady(4, 100);
    tail.push_back({tail.back().elapsed + 0.08, tail.back().bytes + 50'000'000});
    EXPECT_NEAR(peak_window(tail, 1.2, 10, 1.5), 100, 0.5);
    // Samples outside the range do not count.
    EXPECT_EQ(peak_window({{0.0, 0}, {0.5, 1000000}, {3.0, 1000000}}, 1.0, 10, 1.5), 0.0);
}

TEST(PhaseSpeed, FinalSpeedRules) {
    // No warm-up mark: average over the whole phase up to the last sample.
    EXPECT_DOUBLE_EQ(phase_speed({{0.5, 1000}, {1.0, 125000}}, std::nullopt, 4), 1.0);
    // Steady after warm-up: the average after the mark.
    const auto flat = steady(10, 100);
    const Sample mark = flat[25];  // 2.0 s
    EXPECT_NEAR(phase_speed(flat, mark, 10), 100, 0.5);
    // A burst wins when its best window beats the average.
    const auto bursty = steady(10, 100, 5.0, 6.2, 400);
    EXPECT_GT(phase_speed(bursty, bursty[25], 10), 300);
    // A mark too close to the end falls back to the whole-phase average.
    EXPECT_DOUBLE_EQ(phase_speed({{1.0, 0}, {2.0, 250000}}, Sample{1.98, 100}, 4), 1.0);
    // Impossible speeds are capped.
    EXPECT_EQ(phase_speed({{0.1, 1ULL << 50}}, std::nullopt, 4), MAX_SPEED_MBPS);
}

// Bytes that arrive in one bunch a round trip, `rate_mbps` on average, sampled every 80 ms:
// what a long path's arrivals (or an upload's acknowledgements) look like to the sampler.
std::vector<Sample> bunched(double seconds, double rate_mbps, double round_trip) {
    std::vector<Sample> samples;
    for (double t = 0; t <= seconds + 1e-9; t += 0.08) {
        const double bunches = std::floor(t / round_trip + 1e-9);
        samples.push_back(
            {t, static_cast<std::uint64_t>(bunches * rate_mbps * 1e6 / 8 * round_trip)});
    }
    return samples;
}

// A line carrying `rate_mbps` steadily whose count, sampled every 80 ms, stands still for
// `held` seconds every 2 s from 2.5 s on and then catches up at once: what a long path's lost
// segments do to what TCP delivers in order.
std::vector<Sample> held_back(double seconds, double rate_mbps, double held) {
    std::vector<Sample> samples;
    for (double t = 0; t <= seconds + 1e-9; t += 0.08) {
        const double into = std::fmod(t - 0.5, 2.0);
        const double counted_until = t >= 2.5 && into < held ? t - into : t;
        samples.push_back({t, static_cast<std::uint64_t>(counted_until * rate_mbps * 1e6 / 8)});
    }
    return samples;
}

// The windowing rule against recorded traces: the best window never reads above the true rate
// of a long path, and a short path keeps the result it always had.
TEST(PhaseSpeed, WindowChargesTheRoundTrip) {
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        double round_trip;
        double at_least;
        double at_most;
    };
    const std::vector<Case> cases = {
        {"long path, 100 ms bunches", bunched(10, 100, 0.1), 0.1, 97.0, 100.0},
        {"long path, 40 ms bunches", bunched(10, 100, 0.04), 0.04, 98.5, 100.0},
        {"100 ms path, bytes held back 3 round trips", held_back(10, 200, 0.3), 0.1, 199.0, 200.0},
        {"100 ms path, bytes held back a time-out", held_back(10, 200, 0.35), 0.1, 199.0, 200.0},
        {"20 ms path, bytes held back 3 round trips", held_back(10, 200, 0.06), 0.02, 199.0, 200.0},
        {"20 ms path, bytes held back a time-out", held_back(10, 200, 0.18), 0.02, 199.0, 200.0},
        // The kernel's least round trip of a short path: a tenth of a millisecond.
        {"short path, steady", steady(10, 100), 0.0001, 99.9, 100.1},
        {"short path, a burst", steady(10, 100, 5.0, 6.2, 400), 0.0001,
         peak_window(steady(10, 100, 5.0, 6.2, 400), 2.0, 10.0, 1.5) * 0.999,
         peak_window(steady(10, 100, 5.0, 6.2, 400), 2.0, 10.0, 1.5)},
    };
    for (const Case& c : cases) {
        const double speed = phase_speed(c.samples, c.samples[25], 10, c.round_trip);
        EXPECT_GE(speed, c.at_least) << c.name;
        EXPECT_LE(speed, c.at_most) << c.name;
    }
    // Without the charge the best window of the bunched trace reads above the true rate: the
    // fault the charge is there for.
    EXPECT_GT(peak_window(bunched(10, 100, 0.1), 2.0, 10.0, 1.5), 102.0);
    // Charged one round trip, the best window still catches bytes held back for three.
    EXPECT_GT(peak_window(held_back(10, 200, 0.3), 2.0, 10.0, 1.5, 0.1), 210.0);
}

TEST(PhaseSpeed, WarmupLengths) {
    using std::chrono::seconds;
    EXPECT_DOUBLE_EQ(SpeedTestEngine::warmup(seconds(4)).count(), 1.2);
    EXPECT_DOUBLE_EQ(SpeedTestEngine::warmup(seconds(10)).count(), 2.0);
    EXPECT_DOUBLE_EQ(SpeedTestEngine::warmup(seconds(1)).count(), 0.5);
    EXPECT_DOUBLE_EQ(SpeedTestEngine::warmup(seconds(30)).count(), 2.0);
}

// An upload's raw count takes back what the server has not acknowledged yet, so it can dip
// between two samples. The sampled count must never go down: an unsigned difference across a dip
// used to report about 10^14 Mbit/s for one tick and poison the peak and the graph.
TEST(PhaseSpeed, SamplerHoldsItsCountWhenTheRawCountDips) {
    PhaseSampler sampler(2.0);
    const std::vector<std::pair<double, std::uint64_t>> raw = {
        {0.0, 0},          {0.16, 2'000'000}, {0.32, 1'500'000},  {0.48, 1'000'000},
        {0.64, 6'000'000}, {2.0, 20'000'000}, {2.16, 19'000'000}, {2.32, 24'000'000}};
    std::uint64_t previous = 0;
    for (const auto& [elapsed, bytes] : raw) {
        const Sample& sample = sampler.add(elapsed, bytes);
        EXPECT_GE(sample.bytes, previous) << "at " << elapsed << " s";
        previous = sample.bytes;
        EXPECT_GE(sampler.tick_speed(), 0.0) << "at " << elapsed << " s";
        EXPECT_LT(sampler.tick_speed(), 1000.0) << "at " << elapsed << " s";
    }
    // The dips hold the count at 2 MB; 0.48 → 0.64 s then moves 4 MB: 200 Mbit/s.
    EXPECT_EQ(sampler.samples()[3].bytes, 2'000'000u);
    EXPECT_EQ(sampler.bytes(), 24'000'000u);
    ASSERT_TRUE(sampler.warmup_mark());
    EXPECT_DOUBLE_EQ(sampler.warmup_mark()->elapsed, 2.0);
    EXPECT_NEAR(sampler.tick_speed(), mbps(4'000'000, 0.16), 1e-9);
}

// Samples every 80 ms over `seconds` of a speed that follows `rate` (Mbit/s at t).
template <typename Rate>
std::vector<Sample> shaped(double seconds, Rate rate) {
    std::vector<Sample> samples;
    double bytes = 0;
    for (double t = 0; t <= seconds + 1e-9; t += 0.08) {
        samples.push_back({t, static_cast<std::uint64_t>(bytes)});
        bytes += rate(t) * 1e6 / 8 * 0.08;
    }
    return samples;
}

// The line had not filled when each of the last windows was clearly faster than the one before.
TEST(PhaseSpeed, StillRisingOnlyWhenTheLastWindowsKeepClimbing) {
    const struct {
        const char* label;
        std::vector<Sample> samples;
        double t_from;
        bool rising;
    } cases[] = {
        {"a ramp to the end", shaped(10, [](double t) { return 10 * t; }), 2.0, true},
        {"a steady line", shaped(10, [](double) { return 100.0; }), 2.0, false},
        {"a ramp that levelled off", shaped(10, [](double t) { return 10 * std::min(t, 7.0); }),
         2.0, false},
        {"a creep of one per cent a second", shaped(10, [](double t) { return 100 + t; }), 2.0,
         false},
        {"noise around a steady speed",
         shaped(10, [](double t) { return 100 + 2 * std::sin(7 * t); }), 2.0, false},
        {"a short phase still ramping", shaped(2, [](double t) { return 50 * t; }), 0.5, true},
        {"too little after the warm-up", shaped(2, [](double t) { return 50 * t; }), 1.5, false},
        {"nothing moved", shaped(10, [](double) { return 0.0; }), 2.0, false},
        {"no samples", {}, 0.0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(still_rising(c.samples, c.t_from), c.rising) << c.label;
}

TEST(LatencyStats, PingIsTheUpperMiddleAndJitterTheMeanGap) {
    const auto [ping, jitter] = ping_and_jitter({30, 12, 10, 16, 11, 14, 13, 15});
    EXPECT_DOUBLE_EQ(ping, 14);
    EXPECT_NEAR(jitter, 20.0 / 7, 1e-12);
    EXPECT_EQ(ping_and_jitter({7.5}), std::make_pair(7.5, 0.0));
    EXPECT_DOUBLE_EQ(middle_value({15, 12}), 15);
    EXPECT_DOUBLE_EQ(middle_value({12}), 12);
}

}  // namespace
}  // namespace mrv
