/*
 * Asks Windows for the running module's full path in a buffer that doubles until it fits, then
 * drops the file name.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/executable_dir.h"

namespace mrv {

std::filesystem::path executable_dir() {
    // Long paths exceed MAX_PATH; grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) break;
        // A truncated path returns the full buffer size, so only a smaller count proves that the
        // name is whole.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        if (buffer.size() >= 32768) break;
        buffer.resize(buffer.size() * 2);
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

}  // namespace mrv
