#pragma once
// ASCII-only text helpers for protocol text (schemes, host names, header names, digests), where
// the locale must not matter. Text people read is folded by utf8_lower instead.

#include <string>
#include <string_view>

namespace mrv {

std::string to_lower_ascii(std::string text);
// `text` without the ASCII white space (space, tab, CR, LF, VT, FF) at either end.
std::string trim(const std::string& text);
// Whether `text` ends with `suffix`, which must be lower case, ignoring ASCII case.
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

}  // namespace mrv
