#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/call_trace.h"

namespace mrv {
namespace {

// "C:\path\module.dll+0x1a2b": enough to find the function with the module's symbols later.
std::string describe_frame(void* address) {
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module)) {
        GetModuleFileNameA(module, name, MAX_PATH);
    }
    const auto offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
    char line[MAX_PATH + 32];
    std::snprintf(line, sizeof(line), "%s+0x%llx\n", name, static_cast<unsigned long long>(offset));
    return line;
}

}  // namespace

std::string call_trace() {
    void* frames[62];  // CaptureStackBackTrace takes fewer than 63 on older systems
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) text += describe_frame(frames[i]);
    return text;
}

}  // namespace mrv
