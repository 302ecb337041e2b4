/*
 * Reads the system clock and writes times as UTC text. The two formats to the second share one
 * calendar step, which splits Unix seconds into date and time of day. The millisecond format takes
 * the finished ISO text and inserts the fraction into it.
 */
#include "util/clock.h"

#include <chrono>
#include <cstdio>

namespace mrv {
namespace {

struct UtcTime {
    int year, month, day, hours, minutes, seconds;
};

UtcTime utc(std::int64_t ts) {
    using namespace std::chrono;
    const sys_seconds at{seconds(ts)};
    // floor rounds to the earlier day before 1970 too, which keeps the rest within 0 to 24 hours:
    // -1 gives 1969-12-31 and 23:59:59.
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

}  // namespace

std::int64_t now_ts() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_utc(std::int64_t ts) {
    const UtcTime t = utc(ts);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day,
                  t.hours, t.minutes, t.seconds);
    return text;
}

std::string iso_utc_millis(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    char millis[8];
    // The padding keeps the fraction's leading zeros: 1042 ms gives ".042" here and second 1
    // below.
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms.count() % 1000));
    std::string stamp = iso_utc(ms.count() / 1000);
    stamp.insert(stamp.size() - 1, millis);  // before the closing "Z"
    return stamp;
}

std::string file_stamp_utc(std::int64_t ts) {
    const UtcTime t = utc(ts);
    char text[40];
    // Padded and largest unit first, so stamps with four-digit years sort by time as plain text.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hours,
                  t.minutes, t.seconds);
    return text;
}

}  // namespace mrv
