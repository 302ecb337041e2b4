// The moments the site writes: its own clock (Moscow time) unless a "Z" or an offset says
// otherwise; anything else is no moment.

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "site/site_time.h"

namespace mrv {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// 2026-12-18 22:00:00 UTC.
const std::chrono::sys_seconds EVENING = sys_days(std::chrono::year(2026) / 12 / 18) + 22h;

TEST(SiteTimeTest, ReadsTheSitesMomentsOnItsClockUnlessAnOffsetIsGiven) {
    struct Case {
        std::string text;
        std::optional<std::chrono::sys_seconds> moment;
    };
    const Case cases[] = {
        // The site's clock runs three hours ahead of UTC: its 01:00 is 22:00 UTC the day before.
        {"2026-12-19 01:00:00", EVENING},
        {"2026-12-19 01:00", EVENING},
        {"2026-12-19T01:00:00", EVENING},
        {"2026-12-19 01:00:07", EVENING + 7s},
        {"2026-12-18T22:00:00Z", EVENING},
        {"2026-12-18T22:00:00.750Z", EVENING},
        // Offsets: the same moment written in Moscow, in New York, and in India.
        {"2026-12-19T01:00:00+03:00", EVENING},
        {"2026-12-19T01:00:00+0300", EVENING},
        {"2026-12-19T01:00+03", EVENING},
        {"2026-12-18T17:00:00-05:00", EVENING},
        {"2026-12-19T03:30:00+05:30", EVENING},
        // Across the end of a leap February.
        {"2028-02-29T23:59:59Z", sys_days(std::chrono::year(2028) / 2 / 29) + 23h + 59min + 59s},
        {"2028-03-01 02:59:59", sys_days(std::chrono::year(2028) / 2 / 29) + 23h + 59min + 59s},
        // Not a moment: no time, other orders of the date, days and hours out of range, words,
        // leftovers.
        {"", std::nullopt},
        {"2026-12-18", std::nullopt},
        {"18.12.2026 22:00", std::nullopt},
        {"2026-02-30 10:00:00", std::nullopt},
        {"2026-12-18 24:00:00", std::nullopt},
        {"2026-12-18 22:60:00", std::nullopt},
        {"2026-12-18 22:00:00+25:00", std::nullopt},
        {"2026-12-18 22:00:00 UTC", std::nullopt},
        {"1 мая 2024 г., 12:34", std::nullopt},
        {"2026-1x-18 22:00:00", std::nullopt},
        {"+026-12-18 22:00:00", std::nullopt},
        {"-026-12-18 22:00:00", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_site_time(c.text), c.moment) << c.text;
}

}  // namespace
}  // namespace mrv
