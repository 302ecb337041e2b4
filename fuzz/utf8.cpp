// Decoding, lower-casing and cutting of UTF-8 text from the site, the settings and the system.
// The JSON library's writer, which refuses text that is not valid UTF-8, is the reference.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "util/utf8.h"

namespace {

using mrv::fuzz::require;

using mrv::fuzz::characters;

// Every code point decoded is one, and encodes back to the bytes it came from.
void check_decoding(const std::string& text) {
    // The loop has no step of its own: a successful decode moves `i` past the code point, and a
    // failed one leaves it there, so the failing branch must skip a byte or the loop would never
    // end.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        char32_t cp = 0;
        if (!mrv::decode_utf8(text, i, cp)) {
            require(i == start, "a failed decode does not move");
            ++i;
            continue;
        }
        require(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF), "a code point");
        std::string again;
        mrv::encode_utf8(cp, again);
        // This also catches overlong forms: if C0 80 were decoded as U+0000, it would encode back
        // to the single byte 00 and differ.
        require(again == text.substr(start, i - start), "encoding gives back the bytes decoded");
    }
}

// Stops at the first byte that starts no code point; an empty text counts as whole.
bool decodes_whole(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (!mrv::decode_utf8(text, i, cp)) return false;
    }
    return true;
}

void check_lower(const std::string& text, bool valid) {
    const std::string lower = mrv::utf8_lower(text);
    // Characters are compared, not bytes, so a letter whose lower case takes more or fewer bytes
    // is allowed.
    require(characters(lower) == characters(text), "lower case keeps the characters");
    require(lower.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
            "lower case leaves no ASCII capital");
    if (valid) require(mrv::fuzz::valid_utf8(lower), "lower case of valid text is valid");
    require(mrv::utf8_lower(lower) == lower, "lower case twice changes nothing");
}

// The cut must be valid even when `text` is not. For the bytes 61 FF 62 and a count of 2, the
// result must hold two characters, yet FF cannot be copied as it is. That is why only valid text
// has to start with its cut.
void check_prefix(const std::string& text, bool valid, std::size_t count) {
    const std::string prefix = mrv::utf8_prefix(text, count);
    require(mrv::fuzz::valid_utf8(prefix), "a cut text is valid UTF-8");
    require(characters(prefix) == std::min(count, characters(text)), "a cut keeps `count`");
    if (valid) require(text.starts_with(prefix), "a cut of valid text is its beginning");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = mrv::fuzz::valid_utf8(text);
    check_decoding(text);
    require(decodes_whole(text) == valid, "the decoder accepts exactly valid UTF-8");
    check_lower(text, valid);
    // A character takes at least one byte, so a count of `size` must keep them all, while 0 must
    // give an empty text.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, size / 2, size})
        check_prefix(text, valid, count);
    return 0;
}
