#pragma once
// Display formatting of speeds, byte counts and milliseconds. Every decimal rounds the exact
// binary value to the nearest printable value, ties to even. "—" marks a missing value.

#include <chrono>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace mrv {

// Arguments are JSON values so that callers can pass anything: numbers, numeric texts, null.
std::pair<std::string, std::string> format_speed_parts(const nlohmann::ordered_json& mbps);
std::string format_speed(const nlohmann::ordered_json& mbps);
std::string format_bytes(const nlohmann::ordered_json& n, int decimals = 1);
std::string format_ms(const nlohmann::ordered_json& ms);

// Fixed-point text of `value` with `decimals` digits, rounding the exact binary value half to even.
std::string format_fixed(double value, int decimals);
// Seconds as few digits say them: "4", "1.5", "0.25" (for texts that name a duration).
std::string format_seconds(std::chrono::duration<double> span);
// `value` rounded to `decimals` digits the same way, as a number (for result records).
double round_half_even(double value, int decimals);

}  // namespace mrv
