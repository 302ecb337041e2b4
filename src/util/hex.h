#pragma once
// Hexadecimal digits: digests, identifiers, colours and chunk sizes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mrv {

enum class HexCase { Lower, Upper };

std::string hex_encode(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Lower);
// Appends the two digits of `byte` to `out`.
void append_hex_byte(std::string& out, std::uint8_t byte, HexCase letters = HexCase::Lower);
// The value of one hexadecimal digit of either case, -1 for any other character.
int hex_digit_value(char c);

}  // namespace mrv
