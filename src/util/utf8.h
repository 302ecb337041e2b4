#pragma once
// UTF-8 text as the program needs it: code points in and out, lower case for search and
// matching, cutting to a number of characters, and repairing text that comes from outside.

#include <cstddef>
#include <string>

namespace mrv {

// Decodes one code point at `i` and moves `i` past it; false (and `i` unchanged) on a malformed
// sequence.
bool decode_utf8(const std::string& s, std::size_t& i, char32_t& cp);
// Appends the code point `cp` as UTF-8.
void encode_utf8(char32_t cp, std::string& out);

// Lower case of UTF-8 text for Latin, Latin-1, Latin Extended-A, Greek and Cyrillic letters;
// other characters, and bytes that are not valid UTF-8, pass through unchanged.
std::string utf8_lower(const std::string& text);

// The first `count` characters of `bytes`; a byte that is not part of a valid sequence becomes
// U+FFFD, so the result is always valid text for JSON.
std::string utf8_prefix(const std::string& bytes, std::size_t count);

// Whether `bytes` is valid UTF-8 throughout.
bool is_utf8(const std::string& bytes);
// `bytes` with each byte that is not part of a valid sequence replaced by U+FFFD.
std::string utf8_repaired(const std::string& bytes);
// Whether `bytes` is valid UTF-8 with no control character (C0, DEL, C1) in it.
bool is_plain_text(const std::string& bytes);
// `bytes` as a terminal or a log may show it: repaired as above, line breaks and tabs as spaces
// (an entry stays one line, a table keeps its columns), every other control character as U+FFFD
// (an escape sequence must not reach the terminal).
std::string printable_text(const std::string& bytes);

}  // namespace mrv
