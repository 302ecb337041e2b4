// When the line counts as busy for a scheduled speed test: the traffic the counters give against
// a share of the last speeds, in either direction, and never without a last speed test.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "cli/line_load.h"

namespace mrv::cli {
namespace {

using namespace std::chrono_literals;

// Each row feeds busy_direction one measured rate, the last speeds and a percentage. A direction
// is busy when its rate is strictly above speed * percent / 100, and each direction is held
// against its own speed.
TEST(LineLoad, TrafficAboveAShareOfTheLastSpeedsIsBusy) {
    constexpr auto D = BusyDirection::Download;
    constexpr auto U = BusyDirection::Upload;
    struct Case {
        const char* what;
        LineRate rate;
        std::optional<LastSpeeds> last;
        int percent;
        std::optional<BusyDirection> busy;
    };
    // At 50 % these speeds give thresholds of 50 and 10 Mbit/s; at 10 % they give 10 and 2, so 2.5
    // Mbit/s of upload is already busy.
    const LastSpeeds last{.download_mbps = 100.0, .upload_mbps = 20.0};
    const Case cases[] = {
        {"an idle line", {0.0, 0.0}, last, 50, std::nullopt},
        {"below both thresholds", {49.0, 9.0}, last, 50, std::nullopt},
        {"at the threshold is not above it", {50.0, 10.0}, last, 50, std::nullopt},
        {"download above", {50.5, 0.0}, last, 50, D},
        {"upload above, download idle", {0.0, 10.5}, last, 50, U},
        {"both above: download is named", {90.0, 15.0}, last, 50, D},
        {"each direction has its own speed", {15.0, 0.0}, last, 10, D},
        {"a little traffic is much of a slow upload", {1.0, 2.5}, last, 10, U},
        {"100 % never busy below the full speed", {99.0, 19.0}, last, 100, std::nullopt},
        {"100 % busy past it", {101.0, 0.0}, last, 100, D},
        {"1 % of a fast line", {1.5, 0.0}, last, 1, D},
        {"no last speed test: never busy", {1000.0, 1000.0}, std::nullopt, 1, std::nullopt},
        {"a direction the last test measured nothing in has no threshold",
         {0.0, 5.0},
         LastSpeeds{100.0, 0.0},
         50,
         std::nullopt},
    };
    // All rows share this one assertion, so the row's text is the only thing that tells which of
    // them failed.
    for (const Case& c : cases)
        EXPECT_EQ(busy_direction(c.rate, c.last, c.percent), c.busy) << c.what;
}

TEST(LineLoad, RatesComeFromTheCountersOverTheSpan) {
    struct Case {
        const char* what;
        InterfaceCounters before, after;
        std::chrono::duration<double> span;
        double received_mbps, sent_mbps;
    };
    // The rate is the byte difference * 8 / 1,000,000 / seconds. In the first row 5,000,000 bytes
    // received in 2 s make 20 Mbit/s and 1,000,000 sent make 4. A counter that falls zeroes only
    // its own direction: the row that has one still expects 250,000 bytes in 1 s to be 2 Mbit/s
    // sent.
    const Case cases[] = {
        {"5 MB and 1 MB in 2 s", {1000, 500}, {5'001'000, 1'000'500}, 2s, 20.0, 4.0},
        {"nothing moved", {7, 7}, {7, 7}, 2s, 0.0, 0.0},
        {"a counter that went back counts as idle", {5'000'000, 10}, {100, 250'010}, 1s, 0.0, 2.0},
        {"counters past 32 bits", {0xFFFF'FFFFull, 0}, {0xFFFF'FFFFull + 125'000, 0}, 1s, 1.0, 0.0},
        {"no span gives no rate", {0, 0}, {1000, 1000}, 0s, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const LineRate rate = line_rate(c.before, c.after, c.span);
        EXPECT_DOUBLE_EQ(rate.received_mbps, c.received_mbps) << c.what;
        EXPECT_DOUBLE_EQ(rate.sent_mbps, c.sent_mbps) << c.what;
    }
}

TEST(LineLoad, TheThresholdsAreTheShareOfEachSpeed) {
    const LastSpeeds thresholds =
        busy_thresholds({.download_mbps = 200.0, .upload_mbps = 30.0}, 25);
    // 25 % of 200 is 50 and 25 % of 30 is 7.5: the fraction is kept, not rounded to whole Mbit/s.
    EXPECT_DOUBLE_EQ(thresholds.download_mbps, 50.0);
    EXPECT_DOUBLE_EQ(thresholds.upload_mbps, 7.5);
}

}  // namespace
}  // namespace mrv::cli
