/*
 * Gets the host name and the system version from Windows and turns them into UTF-8 text.
 */
#include "platform/host_info.h"

#include <windows.h>

#include <string>

namespace mrv {
namespace {

std::string utf8(const wchar_t* text, int length) {
    // The first call only measures and the second writes. With an explicit length no terminator is
    // counted, so the string has exactly the converted bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string host_name() {
    wchar_t name[256] = {};
    // Goes in as the capacity of the buffer and comes back as the length of the name without its
    // terminator.
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
    return utf8(name, static_cast<int>(size));
}

// GetVersionEx reports what the program's manifest claims to support; ntdll's RtlGetVersion
// reports the system as it is.
std::string os_description() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    // The structure must state its own size before the call, which is how the system recognises
    // its layout.
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get_version = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
                                         GetProcAddress(ntdll, "RtlGetVersion")))
                                   : nullptr;
    // RtlGetVersion returns an NTSTATUS, where zero is success.
    if (get_version == nullptr || get_version(&info) != 0) return "Windows";
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber) +
           " x86_64";
}

}  // namespace mrv
