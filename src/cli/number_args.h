#pragma once
// Checks of the numbers given on the command line.

#include <chrono>
#include <optional>
#include <string>

namespace mrv::cli {

// Empty when `text` is a finite number within [low, high] (a whole one when `whole`), else why
// not, in one line.
std::string check_number(const std::string& text, double low, double high, bool whole);

// A duration as a whole number and a unit: "90s", "30m", "6h", "1d"; none for anything else.
std::optional<std::chrono::seconds> parse_duration(const std::string& text);

}  // namespace mrv::cli
