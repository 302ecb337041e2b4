#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mrv {

// Whole seconds since the Unix epoch, the fraction cut off.
std::int64_t now_ts();

// Unix seconds `ts` in UTC as ISO 8601, "2026-12-15T22:14:19Z".
std::string iso_utc(std::int64_t ts);

// `time` in UTC as ISO 8601 to the millisecond, "2026-12-15T22:14:19.042Z".
std::string iso_utc_millis(std::chrono::system_clock::time_point time);

// Unix seconds `ts` in UTC for file names, "20261215-221419".
std::string file_stamp_utc(std::int64_t ts);

}  // namespace mrv
