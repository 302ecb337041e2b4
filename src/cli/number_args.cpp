#include "cli/number_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(number))
        return "«" + text + "» — не число; нужно " + wanted;
    if ((whole && number != std::floor(number)) || number < low || number > high)
        return text + " — вне допустимого; нужно " + wanted;
    return {};
}

}  // namespace mrv::cli
