#pragma once
// What the window application calls itself: its name, its settings folder and its update channel.

namespace mrv::app {

inline constexpr const char* APP_TITLE = "Miravel";
inline constexpr const char* CONFIG_FOLDER = "MiravelPC";
inline constexpr const char* CHANNEL = "desktop";

}  // namespace mrv::app
