#include "platform/window_chrome.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace mrv {
namespace {

using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// shcore and dwmapi are missing on older Windows versions; linking them would keep the program
// from starting there, so their functions are looked up at run time. The library stays loaded
// for the life of the process.
template <typename Fn>
Fn load_function(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    if (module == nullptr) return nullptr;
    // Through void(*)(), the one function pointer type a cast may pass without a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

constexpr int SYSTEM_DPI_AWARE = 1;
// DWMWA_USE_IMMERSIVE_DARK_MODE, and its number on Windows 10 builds before 20H1.
constexpr DWORD DARK_MODE_ATTRIBUTES[] = {20, 19};

}  // namespace

void enable_dpi_awareness() noexcept {
    const auto set_awareness =
        load_function<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness");
    if (set_awareness != nullptr) {
        set_awareness(SYSTEM_DPI_AWARE);
        return;
    }
    SetProcessDPIAware();
}

void set_dark_titlebar(std::uintptr_t native_window, bool dark) noexcept {
    static const auto set_attribute =
        load_function<DwmSetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (set_attribute == nullptr || native_window == 0) return;
    // The toolkit's handle may be the frame itself or a window inside it; the title bar belongs
    // to the top-level frame either way.
    const HWND frame = GetAncestor(reinterpret_cast<HWND>(native_window), GA_ROOT);
    if (frame == nullptr) return;
    const BOOL value = dark ? TRUE : FALSE;
    for (const DWORD attribute : DARK_MODE_ATTRIBUTES) {
        set_attribute(frame, attribute, &value, sizeof value);
    }
}

bool play_system_sound(const std::string& kind) noexcept {
    if (kind != "done") return false;
    return MessageBeep(MB_ICONASTERISK) != FALSE;
}

}  // namespace mrv
