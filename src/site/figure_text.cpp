/*
 * Works in two stages: a JSON member is first read into an optional number, then a formatter
 * writes that number out. An empty optional carries "unreadable" between the stages, and each
 * formatter turns it into the dash, so callers need no check of their own.
 */
#include "site/figure_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "util/format.h"

namespace mrv {
namespace {

const char* const UNREADABLE = "—";

// The whole text must be a number: "12.5" is read, but "12.5 ms", " 12", "+5" and an empty text
// give nothing.
std::optional<double> number_in_text(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

SiteFigure figure(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) return 0.0;
    const Json& value = object[key];
    std::optional<double> number;
    if (value.is_null()) number = 0.0;
    if (value.is_number()) number = value.get<double>();
    if (value.is_string()) number = number_in_text(value.get<std::string>());
    // Booleans, arrays and objects arrive here with no number set. The finiteness check is needed
    // because from_chars accepts "inf" and "nan".
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return *number + 0.0;  // no "-0"
}

std::string plain_figure(SiteFigure value) {
    if (!value) return UNREADABLE;
    // The longest fixed form of a finite double has 309 digits before the point.
    std::array<char, 400> text{};
    // Without a precision argument to_chars writes the shortest digits that read back exactly. It
    // adds no terminating null, so the string is built up to `end`.
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), *value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text.data(), end) : UNREADABLE;
}

std::string fixed_figure(SiteFigure value, int decimals) {
    return value ? format_fixed(*value, decimals) : UNREADABLE;
}

std::string fixed_figure(const Json& object, const char* key, int decimals) {
    return fixed_figure(figure(object, key), decimals);
}

std::string speed_figure(SiteFigure value) {
    return value ? format_speed(*value) : UNREADABLE;
}

std::string count_figure(SiteFigure value) {
    // Truncating -0.4 gives -0.0; adding 0.0 makes it print as "0".
    return value ? format_fixed(std::trunc(*value) + 0.0, 0) : UNREADABLE;
}

std::string ms_figure(SiteFigure value) {
    return value ? format_ms(*value) : UNREADABLE;
}

std::string loaded_latency_line(std::optional<double> download, std::optional<double> upload) {
    auto shown = [](std::optional<double> ms) { return ms ? format_ms(*ms) : UNREADABLE; };
    return "под нагрузкой ↓ " + shown(download) + " · ↑ " + shown(upload) + " мс";
}

}  // namespace mrv
