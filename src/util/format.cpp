#include "util/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace mrv {
namespace {

using Json = nlohmann::ordered_json;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A number from text the way users type it: surrounding blanks and a leading '+' allowed.
std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Numbers, numeric texts and true/false convert; everything else (null, other texts, lists,
// objects) does not.
std::optional<double> to_number(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) return parse_number(value.get_ref<const std::string&>());
    return std::nullopt;
}

// Speeds and sizes have no "missing" marker: anything unusable shows as zero. Adding 0.0 also
// turns -0.0 into 0.0, which would otherwise print as "-0.0".
double finite_or_zero(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return 0.0;
    return *value + 0.0;
}

}  // namespace

std::string format_seconds(std::chrono::duration<double> span) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", span.count());
    return text;
}

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    // The longest fixed text of a double is about 310 digits before the point.
    std::vector<char> buffer(330 + static_cast<size_t>(decimals));
    // Exact and locale-free: the binary value is rounded to `decimals` digits, ties to even.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

double round_half_even(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const std::string text = format_fixed(value, decimals);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::pair<std::string, std::string> format_speed_parts(const nlohmann::ordered_json& mbps) {
    double value = finite_or_zero(to_number(mbps));
    if (value < 0) value = 0;
    // The unit follows the unrounded value: 999.96 stays in megabits as "1000.0".
    if (value >= 1000) return {format_fixed(value / 1000, 2), "Гбит/с"};
    return {format_fixed(value, 1), "Мбит/с"};
}

std::string format_speed(const nlohmann::ordered_json& mbps) {
    auto [number, unit] = format_speed_parts(mbps);
    return number + " " + unit;
}

std::string format_bytes(const nlohmann::ordered_json& n, int decimals) {
    static constexpr const char* UNITS[] = {"Б", "КБ", "МБ", "ГБ"};
    constexpr size_t LAST = std::size(UNITS) - 1;
    double value = finite_or_zero(to_number(n));
    size_t unit = 0;
    while (value >= 1024 && unit < LAST) {
        value /= 1024;
        ++unit;
    }
    return format_fixed(value, decimals) + " " + UNITS[unit];
}

std::string format_ms(const nlohmann::ordered_json& ms) {
    static const std::string missing = "—";
    const std::optional<double> value = to_number(ms);
    if (!value || !std::isfinite(*value) || *value < 0) return missing;
    const double v = *value + 0.0;
    return v >= 10 ? format_fixed(v, 0) : format_fixed(v, 1);
}

}  // namespace mrv
