#pragma once
#include <cstdint>

namespace mrv {
// Whole seconds since the Unix epoch, the fraction cut off.
std::int64_t now_ts();
}  // namespace mrv
