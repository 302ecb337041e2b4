/*
 * Turns text into URL-ready ASCII one byte at a time; the public functions differ only in the
 * flags they hand to one shared loop.
 */
#include "util/percent_encoding.h"

#include <cstdint>

#include "util/hex.h"

namespace mrv {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// With both flags off, a literal "+" and a space are escaped alike. Under `space_as_plus` a "+"
// still becomes "%2B", so a plus in the output can only mean a space.
struct Kept {
    bool slash = false;
    bool space_as_plus = false;
};

std::string encode(const std::string& text, Kept kept) {
    std::string out;
    out.reserve(text.size());
    // Bytes, not characters: "я" (D1 8F) comes out as "%D1%8F".
    for (const unsigned char c : text) {
        if (is_unreserved(c) || (kept.slash && c == '/')) {
            out += static_cast<char>(c);
        } else if (kept.space_as_plus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            append_hex_byte(out, static_cast<std::uint8_t>(c), HexCase::Upper);
        }
    }
    return out;
}

}  // namespace

std::string percent_encode(const std::string& text) {
    return encode(text, {});
}

std::string percent_encode_keep_slash(const std::string& text) {
    return encode(text, {.slash = true});
}

std::string form_encode(const std::string& text) {
    return encode(text, {.space_as_plus = true});
}

}  // namespace mrv
