/*
 * Asks the registry whether the user's applications prefer light; zero means dark, and a failed
 * read counts as dark too.
 */
#include <windows.h>

#include "platform/system_theme.h"

namespace mrv {

bool system_dark() {
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return status != ERROR_SUCCESS || light == 0;
}

}  // namespace mrv
