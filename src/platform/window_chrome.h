#pragma once
// Window chrome and sounds that only the operating system can provide. Every operation does
// nothing where the system has no such facility, and none of them fails.

#include <cstdint>
#include <string>

namespace mrv {

// System DPI awareness for the whole process; call once, before any window exists.
void enable_dpi_awareness() noexcept;

// A dark (or light) title bar on the frame of the native window `native_window`.
void set_dark_titlebar(std::uintptr_t native_window, bool dark) noexcept;

// Plays the system's sound for `kind` ("done"); false when the system has no sound for it.
bool play_system_sound(const std::string& kind) noexcept;

}  // namespace mrv
