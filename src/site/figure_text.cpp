#include "site/figure_text.h"

#include <charconv>
#include <cmath>

#include "util/format.h"
#include "util/json_text.h"

namespace mrv {
namespace {

const char* const UNREADABLE = "—";

std::optional<double> number_in_text(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::string sent_figure(const Json& object, const char* key) {
    const std::string text = display_member_text(object, key);
    return text.empty() ? "0" : text;
}

std::optional<double> figure(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) return 0.0;
    const Json& value = object[key];
    std::optional<double> number;
    if (value.is_null()) number = 0.0;
    if (value.is_number()) number = value.get<double>();
    if (value.is_string()) number = number_in_text(value.get<std::string>());
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return *number + 0.0;  // no "-0"
}

std::string fixed_figure(const Json& object, const char* key, int decimals) {
    const auto value = figure(object, key);
    return value ? format_fixed(*value, decimals) : UNREADABLE;
}

std::string count_figure(const Json& object, const char* key) {
    const auto value = figure(object, key);
    return value ? format_fixed(std::trunc(*value) + 0.0, 0) : UNREADABLE;
}

std::string ms_figure(const Json& object, const char* key) {
    const auto value = figure(object, key);
    return value ? format_ms(*value) : UNREADABLE;
}

std::string loaded_latency_line(std::optional<double> download, std::optional<double> upload) {
    auto shown = [](std::optional<double> ms) { return ms ? format_ms(*ms) : UNREADABLE; };
    return "под нагрузкой ↓ " + shown(download) + " · ↑ " + shown(upload) + " мс";
}

}  // namespace mrv
