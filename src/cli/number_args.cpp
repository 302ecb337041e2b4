/*
 * Checks number, duration and size arguments with std::from_chars, which ignores the locale and
 * skips no leading spaces. Each parser compares where the scan stopped with where the number
 * should end, so trailing characters are refused or read as a unit. Failures come back as a
 * message or an empty optional, never as an exception.
 */
#include "cli/number_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mrv::cli {
namespace {

std::string bound_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string check_number(const std::string& text, double low, double high, bool whole) {
    const std::string wanted = std::string(whole ? "целое число" : "число") + " от " +
                               bound_text(low) + " до " + bound_text(high);
    double number = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, number);
    // from_chars also accepts "inf" and "nan", hence the finite check; NaN would otherwise slip
    // past both range comparisons below.
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(number))
        return "«" + text + "» — не число; нужно " + wanted;
    if ((whole && number != std::floor(number)) || number < low || number > high)
        return text + " — вне допустимого; нужно " + wanted;
    // A whole number spelt otherwise ("1e1", "10.0") would pass here and fail the conversion
    // that follows, in the parser's own words.
    if (whole) {
        long long integer = 0;
        const auto [integer_end, integer_ec] = std::from_chars(text.data(), end, integer);
        if (integer_ec != std::errc() || integer_end != end)
            return "«" + text + "» — не целое число; нужно " + wanted;
    }
    return {};
}

std::optional<std::chrono::seconds> parse_duration(const std::string& text) {
    constexpr long long MAX_COUNT = 1'000'000;
    // Needs a digit and a unit; this also keeps the pointer to the last character valid for empty
    // text.
    if (text.size() < 2) return std::nullopt;
    long long count = 0;
    const char* unit = text.data() + text.size() - 1;
    const auto [stop, ec] = std::from_chars(text.data(), unit, count);
    // The digits must run right up to the unit, so "1.5h" and "10 m" give nothing.
    if (ec != std::errc() || stop != unit || count <= 0 || count > MAX_COUNT) return std::nullopt;
    switch (*unit) {
        case 's':
            return std::chrono::seconds(count);
        case 'm':
            return std::chrono::minutes(count);
        case 'h':
            return std::chrono::hours(count);
        case 'd':
            return std::chrono::days(count);
        default:
            return std::nullopt;
    }
}

std::optional<std::uint64_t> parse_size(const std::string& text) {
    constexpr std::uint64_t MAX_COUNT = 1'000'000'000;
    std::uint64_t count = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, count);
    if (ec != std::errc() || count == 0 || count > MAX_COUNT) return std::nullopt;
    std::string unit(stop, end);
    for (char& c : unit)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Runs after the upper-casing: "gib" becomes "GIB", then "GB".
    if (unit.size() == 3 && unit[1] == 'I') unit.erase(1, 1);  // GiB reads as GB
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    std::uint64_t scale = 1;
    for (const char* known : units) {
        // Dividing first avoids a wrapped product: with TB the scale is 1024^4, so 16777215 passes
        // and 16777216 gives nothing.
        if (unit == known)
            return count <= std::numeric_limits<std::uint64_t>::max() / scale
                       ? std::optional(count * scale)
                       : std::nullopt;
        // Steps in line with the order of units: "2MB" matches third, at 1024 * 1024, giving
        // 2097152.
        scale *= 1024;
    }
    return std::nullopt;
}

}  // namespace mrv::cli
