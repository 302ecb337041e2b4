#pragma once
// When the window does things by itself. The start-up steps are spread out so that the window is
// on screen before the network is touched and the first frame is not held up.

#include <chrono>

namespace mrv::app::schedule {

using namespace std::chrono_literals;

// The title bar's colours and the window's icon (read from its file) come after the first frame.
inline constexpr std::chrono::milliseconds WINDOW_DECORATION = 150ms;
inline constexpr std::chrono::milliseconds INITIAL_LOAD = 300ms;
inline constexpr std::chrono::milliseconds UPDATED_NOTICE = 600ms;
inline constexpr std::chrono::milliseconds START_IN_TRAY = 700ms;
inline constexpr std::chrono::milliseconds FIRST_UPDATE_CHECK = 5s;
inline constexpr std::chrono::milliseconds UPDATE_CHECK_PERIOD = 6h;
// The gauge settles on the final figure before the result dialog covers it.
inline constexpr std::chrono::milliseconds RESULT_DIALOG_DELAY = 1300ms;
// A stopped run the engine has not let go of by then ends on the window's side all the same; its
// worker winds down unseen.
inline constexpr std::chrono::milliseconds STOP_GRACE = 600ms;
// The installer has started: the "installing" line stays a moment before the program ends.
inline constexpr std::chrono::milliseconds QUIT_AFTER_INSTALL = 300ms;

}  // namespace mrv::app::schedule
