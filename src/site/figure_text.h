#pragma once
// The site's figures written out for the pages. The site sends numbers, now and then as numeric
// texts; a missing or null figure counts as 0, and anything else that is no number shows as "—"
// rather than as a made-up zero.

#include <optional>
#include <string>

#include "util/json.h"

namespace mrv {

// A figure the site sent, read as a number: 0 when it sent none or null, nothing when what it
// sent cannot be read as one.
using SiteFigure = std::optional<double>;

// object[key] as a figure.
SiteFigure figure(const Json& object, const char* key);

// The figure in the fewest digits that read back as it, never in exponent form (a whole value
// without a fraction); "—" when unreadable.
std::string plain_figure(SiteFigure value);

// The figure with `decimals` decimals, rounded to the nearest, ties to even; "—" when unreadable.
std::string fixed_figure(SiteFigure value, int decimals);
std::string fixed_figure(const Json& object, const char* key, int decimals);
// A speed in Mbit/s as format_speed writes it: "93.4 Мбит/с", "13.14 Гбит/с"; "—" when unreadable.
std::string speed_figure(SiteFigure value);
// The figure as a whole number, any fraction cut off; "—" when unreadable.
std::string count_figure(SiteFigure value);
// The figure in milliseconds as format_ms writes it; "—" when unreadable.
std::string ms_figure(SiteFigure value);

// "под нагрузкой ↓ 48 · ↑ 62 мс" from the medians of both directions, "—" for a missing one.
std::string loaded_latency_line(std::optional<double> download, std::optional<double> upload);

}  // namespace mrv
