/*
 * Turns a timestamp's text into a UTC moment by consuming it from the left. The helpers that take
 * the view by reference shorten it only on success, so parse_site_time can chain them and give up
 * with nullopt at the first mismatch. Whatever follows the seconds goes to take_offset, which has
 * to account for all of it.
 */
#include "site/site_time.h"

#include <charconv>

namespace mrv {
namespace {

// Reads exactly `digits` digits at the front of `text` and moves past them.
std::optional<int> take_number(std::string_view& text, std::size_t digits) {
    if (text.size() < digits) return std::nullopt;
    // Checked before from_chars, which would accept a leading minus: "-123" must not pass as a
    // four-digit year.
    for (std::size_t i = 0; i < digits; ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int value = 0;
    const char* end = text.data() + digits;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// What is left after the time: nothing (the site's clock), "Z" (UTC), or "+03:00", "+0300", "-05".
std::optional<std::chrono::minutes> take_offset(std::string_view text) {
    if (text.empty()) return SITE_CLOCK_OFFSET;
    if (text == "Z") return std::chrono::minutes(0);
    const bool ahead = text.front() == '+';
    if (!ahead && text.front() != '-') return std::nullopt;
    text.remove_prefix(1);
    const std::optional<int> hours = take_number(text, 2);
    if (!hours) return std::nullopt;
    int minutes = 0;
    if (!text.empty()) {
        // The colon is optional, so the result is ignored: ":30" and "30" both leave "30". A colon
        // with nothing after it fails at the next read.
        take(text, ':');
        const std::optional<int> taken = take_number(text, 2);
        if (!taken || !text.empty()) return std::nullopt;
        minutes = *taken;
    }
    if (*hours > 18 || minutes > 59) return std::nullopt;
    const std::chrono::minutes offset(*hours * 60 + minutes);
    // The sign is applied to hours and minutes together: "-05" gives -300 minutes, "+0330" gives
    // 210.
    return ahead ? offset : -offset;
}

}  // namespace

std::optional<std::chrono::sys_seconds> parse_site_time(std::string_view text) {
    using namespace std::chrono;
    const auto year = take_number(text, 4);
    if (!year || !take(text, '-')) return std::nullopt;
    const auto month = take_number(text, 2);
    if (!month || !take(text, '-')) return std::nullopt;
    const auto day = take_number(text, 2);
    if (!day || !(take(text, ' ') || take(text, 'T'))) return std::nullopt;
    const auto hour = take_number(text, 2);
    if (!hour || !take(text, ':')) return std::nullopt;
    const auto minute = take_number(text, 2);
    if (!minute) return std::nullopt;
    int second = 0;
    // Seconds may be missing: "22:00" and "22:00Z" both leave second at 0.
    if (take(text, ':')) {
        const auto taken = take_number(text, 2);
        if (!taken) return std::nullopt;
        second = *taken;
        // Fractions of a second are dropped.
        if (take(text, '.'))
            while (!text.empty() && text.front() >= '0' && text.front() <= '9')
                text.remove_prefix(1);
    }
    const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                              std::chrono::day(*day)};
    // take_number guarantees only digits, so ranges are checked here; ok() also refuses days the
    // month lacks, such as 30 February. A leap second written as 60 is refused.
    if (!date.ok() || *hour > 23 || *minute > 59 || second > 59) return std::nullopt;
    const std::optional<minutes> offset = take_offset(text);
    if (!offset) return std::nullopt;
    // Local time minus its offset is UTC: 22:00:00 without an offset becomes 19:00:00, and with
    // "-05" it becomes 03:00:00 on the next day.
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(second) - *offset;
}

}  // namespace mrv
