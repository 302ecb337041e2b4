#pragma once
// The site's figures written out for the pages. The site sends numbers, now and then as numeric
// texts; a missing or null figure counts as 0, and anything else that is no number shows as "—"
// rather than as a made-up zero.

#include <optional>
#include <string>

#include "util/json.h"

namespace mrv {

// object[key] as the site sent it, written out; "0" when it sent none.
std::string sent_figure(const Json& object, const char* key);

// object[key] as a number: 0 when missing or null, nothing when it cannot be read as one.
std::optional<double> figure(const Json& object, const char* key);

// The figure with `decimals` decimals, rounded to the nearest, ties to even; "—" when unreadable.
std::string fixed_figure(const Json& object, const char* key, int decimals);
// The figure as a whole number, any fraction cut off; "—" when unreadable.
std::string count_figure(const Json& object, const char* key);
// The figure in milliseconds as format_ms writes it; "—" when unreadable.
std::string ms_figure(const Json& object, const char* key);

// "под нагрузкой ↓ 48 · ↑ 62 мс" from the medians of both directions, "—" for a missing one.
std::string loaded_latency_line(std::optional<double> download, std::optional<double> upload);

}  // namespace mrv
