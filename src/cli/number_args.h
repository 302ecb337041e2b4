#pragma once
// Checks of the numbers given on the command line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mrv::cli {

// Empty when `text` is a finite number within [low, high] (a whole one when `whole`), else why
// not, in one line.
std::string check_number(const std::string& text, double low, double high, bool whole);

// A duration as a whole number and a unit: "90s", "30m", "6h", "1d"; none for anything else.
std::optional<std::chrono::seconds> parse_duration(const std::string& text);

// An amount of data as a whole number and a unit of 1024s, as the program shows amounts: "500MB",
// "20GB", "1TB" (or KB, B; "GiB" and the like too); none for anything else or zero.
std::optional<std::uint64_t> parse_size(const std::string& text);

}  // namespace mrv::cli
