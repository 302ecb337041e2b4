#include "platform/window_chrome.h"

// The toolkit is DPI-aware by itself, the window manager owns the title bar, and there is no
// system-wide sound service to count on: the caller picks its own fallback.
namespace mrv {

void enable_dpi_awareness() noexcept {}

void set_dark_titlebar(std::uintptr_t, bool) noexcept {}

bool play_system_sound(const std::string&) noexcept {
    return false;
}

}  // namespace mrv
