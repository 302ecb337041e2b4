#pragma once
// The moments the site writes in its replies ("2026-12-18 22:00:00", ISO 8601 with a "T", a "Z"
// or an offset). Without an offset the site writes its own clock: Moscow time, UTC+3 all year.

#include <chrono>
#include <optional>
#include <string_view>

namespace mrv {

// The offset of a moment the site writes without one.
inline constexpr std::chrono::hours SITE_CLOCK_OFFSET{3};

// The moment `text` names; nothing when it is no date and time of that form (a date alone, a
// day or hour out of range, anything left over).
std::optional<std::chrono::sys_seconds> parse_site_time(std::string_view text);

}  // namespace mrv
