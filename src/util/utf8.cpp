/*
 * Walks byte strings as UTF-8 code points, with one strict decoder under all the readers and one
 * encoder under the functions that rebuild text. The decoder moves the index only on success, so a
 * caller must step over a bad byte itself or stop. Repairing goes through a shared loop that puts
 * in U+FFFD, lower-casing copies bad bytes as they are, and the checks end at the first one.
 */
#include "util/utf8.h"

namespace mrv {
namespace {

// Own table rather than towlower(): that one depends on the process locale and differs between
// the C libraries of the systems we ship for. The names and texts we match come in the scripts
// listed here.
char32_t to_lower(char32_t c) {
    // Where capitals and small letters alternate, the capital is even in some blocks and odd in
    // others: U+0100 goes to U+0101, U+0139 to U+013A. A small letter comes back unchanged.
    const auto pair_even_upper = [](char32_t x) { return (x % 2 == 0) ? x + 1 : x; };
    const auto pair_odd_upper = [](char32_t x) { return (x % 2 == 1) ? x + 1 : x; };
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // Latin-1, except ×
    // U+0130 is the dotted İ; its neighbour U+0131 is the dotless ı, another letter, hence the
    // plain "i". Two bytes become one here, so offsets into the lowered text need not match the
    // original.
    if (c >= 0x100 && c <= 0x137) return c == 0x130 ? U'i' : pair_even_upper(c);
    if (c >= 0x139 && c <= 0x148) return pair_odd_upper(c);
    if (c >= 0x14A && c <= 0x177) return pair_even_upper(c);
    if (c == 0x178) return 0xFF;  // Ÿ
    if (c >= 0x179 && c <= 0x17E) return pair_odd_upper(c);
    // U+03A2 is unassigned; adding 0x20 would turn it into the final sigma.
    if (c >= 0x391 && c <= 0x3AB) return c == 0x3A2 ? c : c + 0x20;  // Greek
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;                   // Ѐ..Џ, Ё among them
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                   // А..Я
    if (c >= 0x460 && c <= 0x481) return pair_even_upper(c);
    if (c >= 0x48A && c <= 0x4BF) return pair_even_upper(c);
    // This letter's small form sits at the far end of its run, which leaves the pairs between with
    // odd capitals.
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return pair_odd_upper(c);
    if (c >= 0x4D0 && c <= 0x52F) return pair_even_upper(c);
    return c;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// Calls `each` with every code point of `bytes`, U+FFFD for each byte that is not part of a
// valid sequence.
template <class Each>
void for_each_code_point(const std::string& bytes, Each each) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        if (!decode_utf8(bytes, i, cp)) {
            cp = REPLACEMENT;
            // One byte only, so decoding tries again right after it: E2 82 41 gives U+FFFD twice,
            // then "A".
            ++i;
        }
        if (!each(cp)) return;
    }
}

}  // namespace

// `i` must be below s.size(), as the lead byte is read first. After a failure `cp` may hold a
// half-built value.
bool decode_utf8(const std::string& s, std::size_t& i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // `min` rejects overlong forms: C0 AF decodes to 0x2F, below 0x80, so it does not pass for
    // "/". Surrogates are not characters in UTF-8 either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
    return true;
}

// Does not check `cp`: a surrogate would come out as bytes that decode_utf8 refuses.
void encode_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_lower(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        if (decode_utf8(text, i, cp)) {
            encode_utf8(to_lower(cp), out);
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string utf8_prefix(const std::string& bytes, std::size_t count) {
    std::string out;
    std::size_t taken = 0;
    for_each_code_point(bytes, [&](char32_t cp) {
        // Compared before it is counted, so the point after the last wanted one ends the walk; a
        // `count` of 0 gives an empty string.
        if (taken++ == count) return false;
        encode_utf8(cp, out);
        return true;
    });
    return out;
}

bool is_utf8(const std::string& bytes) {
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < bytes.size())
        if (!decode_utf8(bytes, i, cp)) return false;
    return true;
}

std::string utf8_repaired(const std::string& bytes) {
    if (is_utf8(bytes)) return bytes;
    std::string out;
    for_each_code_point(bytes, [&](char32_t cp) {
        encode_utf8(cp, out);
        return true;
    });
    return out;
}

bool is_plain_text(const std::string& bytes) {
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < bytes.size())
        if (!decode_utf8(bytes, i, cp) || is_control(cp)) return false;
    return true;
}

std::string printable_text(const std::string& bytes) {
    if (is_plain_text(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size());
    for_each_code_point(bytes, [&](char32_t cp) {
        // Tested before is_control(), which would claim these three as well. A CR LF pair becomes
        // two spaces.
        if (cp == U'\n' || cp == U'\r' || cp == U'\t')
            out += ' ';
        else
            encode_utf8(is_control(cp) ? REPLACEMENT : cp, out);
        return true;
    });
    return out;
}

}  // namespace mrv
