#pragma once

namespace mrv {

inline constexpr const char* APP_VERSION = "2.1.0";
// Linux builds introduce themselves as Linux so that the site can tell its clients apart.
#ifdef _WIN32
inline constexpr const char* USER_AGENT = "Miravel-Windows/2.1.0";
#else
inline constexpr const char* USER_AGENT = "Miravel-Linux/2.1.0";
#endif

}  // namespace mrv
