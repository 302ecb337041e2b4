/*
 * Works on fixed ASCII sets alone, so bytes above 0x7F, such as those of UTF-8 letters, pass
 * through unchanged.
 */
#include "util/ascii.h"

namespace mrv {

std::string to_lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string trim(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    // Empty or all-blank text ends here, so `last` below is found and is not before `first`.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
    // Sizes are compared first, or the subtraction below would wrap around.
    return text.size() >= suffix.size() &&
           to_lower_ascii(std::string(text.substr(text.size() - suffix.size()))) == suffix;
}

}  // namespace mrv
