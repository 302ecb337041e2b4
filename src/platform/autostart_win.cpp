// The per-user Run value "MiravelPC" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/autostart.h"
#include "platform/process.h"

namespace mrv {
namespace {

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* VALUE_NAME = L"MiravelPC";

}  // namespace

bool set_autostart(bool enable, const std::filesystem::path& executable) {
    HKEY key = nullptr;
    // KEY_SET_VALUE is enough both to write and to delete a value. The key is opened, not created,
    // so a missing key returns false.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    LSTATUS status = ERROR_SUCCESS;
    if (enable) {
        const std::filesystem::path program =
            executable.empty() ? current_executable() : executable;
        // Windows paths cannot contain quotation marks, so quoting alone keeps it one argument.
        const std::wstring command = L"\"" + program.wstring() + L"\" --minimized";
        // An empty program path fails through the status instead of returning, so the key still
        // gets closed below. The size is in bytes and counts the terminating null: 10 characters
        // make (10 + 1) * 2 = 22.
        status = program.empty()
                     ? ERROR_FILE_NOT_FOUND
                     : RegSetValueExW(key, VALUE_NAME, 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(command.c_str()),
                                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, VALUE_NAME);
        // A value that was already absent is the wanted end state.
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

}  // namespace mrv
