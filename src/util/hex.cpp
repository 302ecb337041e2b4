/*
 * Turns bytes into pairs of hexadecimal digits, and single digits back into values.
 */
#include "util/hex.h"

namespace mrv {

void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters) {
    const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    // High half first: 0xA5 gives digit 10, then digit 5, so "a5" or "A5".
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

std::string hex_encode(std::span<const std::uint8_t> bytes, HexCase letters) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) append_hex_byte(out, byte, letters);
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // 'F' - 'A' + 10 gives 15.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace mrv
