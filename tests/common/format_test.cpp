/*
 * Pins down the exact text that the formatting helpers produce for speeds, byte counts and
 * millisecond values. Each test walks a local table of inputs and expected results, so a new edge
 * case is one more row. The display tests pass JSON values, because numbers, numeric strings, null
 * and wrong types must all yield text. Unusable input becomes a zero reading for speeds and sizes,
 * but a dash for milliseconds. The last two tests pass plain doubles to check the rounding rule on
 * its own, as text and as a number.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "util/format.h"

namespace mrv {
namespace {

using Json = nlohmann::ordered_json;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// A double, so products such as 1024.0 * 1024.0 * GiB (2 to the 50th) stay exact and cannot
// overflow an int.
constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

// From 1000 up, the value is divided by 1000 and gets two decimals instead of one: 1250 gives
// 1.25. Strings go through the same path once parsed, so "1e3" switches unit too.
TEST(FormatTest, SpeedParts) {
    const struct {
        Json mbps;
        const char* number;
        const char* unit;
    } cases[] = {
        {0, "0.0", "Мбит/с"},
        {93.44, "93.4", "Мбит/с"},
        {0.25, "0.2", "Мбит/с"},  // an exact tie rounds to even
        {0.35, "0.3", "Мбит/с"},  // 0.35 is 0.34999… in binary
        {999.94, "999.9", "Мбит/с"},
        {999.96, "1000.0", "Мбит/с"},  // the unit follows the unrounded value
        {1000, "1.00", "Гбит/с"},
        {1250, "1.25", "Гбит/с"},
        {1234.5, "1.23", "Гбит/с"},
        {9999999.996, "10000.00", "Гбит/с"},
        {-5, "0.0", "Мбит/с"},
        {-0.0, "0.0", "Мбит/с"},
        {"abc", "0.0", "Мбит/с"},
        {"", "0.0", "Мбит/с"},
        {"12.5", "12.5", "Мбит/с"},
        {" 7 ", "7.0", "Мбит/с"},
        {"1e3", "1.00", "Гбит/с"},
        {"-3", "0.0", "Мбит/с"},
        {nullptr, "0.0", "Мбит/с"},
        {true, "1.0", "Мбит/с"},
        {Json::array({5}), "0.0", "Мбит/с"},
        {Json::object(), "0.0", "Мбит/с"},
        {NaN, "0.0", "Мбит/с"},
        {INF, "0.0", "Мбит/с"},
        {"nan", "0.0", "Мбит/с"},
    };
    for (const auto& c : cases) {
        // JSON has no NaN or infinity and dump() writes both as null, so those rows share a trace
        // with the nullptr row.
        SCOPED_TRACE(c.mbps.dump());
        const auto [number, unit] = format_speed_parts(c.mbps);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(unit, c.unit);
    }
}

TEST(FormatTest, SpeedJoinsNumberAndUnitWithOneSpace) {
    const struct {
        Json mbps;
        const char* text;
    } cases[] = {
        {93.4, "93.4 Мбит/с"},
        {1250, "1.25 Гбит/с"},
        {"x", "0.0 Мбит/с"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_speed(c.mbps), c.text) << c.mbps;
}

// Steps are 1024, with one decimal even for plain bytes: 1536 / 1024 gives 1.5.
TEST(FormatTest, Bytes) {
    const struct {
        Json n;
        const char* text;
    } cases[] = {
        {nullptr, "0.0 Б"},
        {0, "0.0 Б"},
        {1023, "1023.0 Б"},
        {1024, "1.0 КБ"},
        {1536, "1.5 КБ"},
        {1101, "1.1 КБ"},        // 1.0751953125
        {1075, "1.0 КБ"},        // 1.0498046875
        {1048575, "1024.0 КБ"},  // unit chosen before rounding
        {3.2 * 1024 * 1024, "3.2 МБ"},
        {GiB, "1.0 ГБ"},
        {1023.0 * GiB, "1023.0 ГБ"},
        {2048.0 * GiB, "2048.0 ГБ"},  // no unit beyond ГБ
        {1024.0 * 1024.0 * GiB, "1048576.0 ГБ"},
        {"2048", "2.0 КБ"},
        {"abc", "0.0 Б"},
        {NaN, "0.0 Б"},
        {INF, "0.0 Б"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_bytes(c.n), c.text) << c.n;
}

// Zero is a valid reading, so only negative or unusable input gives the dash; -0.0 is not below
// zero and prints as 0.0. From 10 up the decimals go, and the tie 12.5 becomes 12.
TEST(FormatTest, Milliseconds) {
    const struct {
        Json ms;
        const char* text;
    } cases[] = {
        {0, "0.0"},     {0.8, "0.8"},   {9.5, "9.5"},  {9.94, "9.9"},
        {9.95, "9.9"},   // 9.9499… in binary
        {9.96, "10.0"},  // below 10 keeps its decimal even when it rounds up
        {10, "10"},     {12.5, "12"},   {13.5, "14"},  {148, "148"},
        {148.7, "149"}, {"12.5", "12"}, {-0.0, "0.0"}, {-1, "—"},
        {-0.01, "—"},   {nullptr, "—"}, {"x", "—"},    {Json::array(), "—"},
        {NaN, "—"},     {INF, "—"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_ms(c.ms), c.text) << c.ms;
}

// 0.125 and 0.375 are exact in binary, hence true ties that go to the even digit: 0.12 and 0.38.
// 1e21 exceeds the 64-bit integer range, so scaling through such an integer would break it.
TEST(FormatTest, FixedRoundsTheExactBinaryValueHalfToEven) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.5, 0, "12"},
        {13.5, 0, "14"},
        {0.5, 0, "0"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.675, 2, "2.67"},  // 2.67499… in binary
        {1.005, 2, "1.00"},
        {-1.25, 1, "-1.2"},
        {0, 3, "0.000"},
        {1e21, 1, "1000000000000000000000.0"},
        {123456789.125, 2, "123456789.12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
    }
}

TEST(FormatTest, RoundHalfEvenAgreesWithTheDisplay) {
    const struct {
        double value;
        int decimals;
        double rounded;
    } cases[] = {
        {12.5, 0, 12},    {13.5, 0, 14},       {-2.5, 0, -2},     {2.675, 2, 2.67},
        {0.125, 2, 0.12}, {1.23456, 3, 1.235}, {93.449, 1, 93.4}, {1e300, 2, 1e300},
    };
    for (const auto& c : cases) {
        // Exact comparison without tolerance: the result must be the same double as the literal,
        // such as 2.67.
        EXPECT_EQ(round_half_even(c.value, c.decimals), c.rounded)
            << c.value << " / " << c.decimals;
    }
    // NaN never equals itself, so EXPECT_EQ would fail here even on a correct result.
    EXPECT_TRUE(std::isnan(round_half_even(NaN, 1)));
    EXPECT_EQ(round_half_even(INF, 1), INF);
}

}  // namespace
}  // namespace mrv
