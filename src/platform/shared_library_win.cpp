#include "platform/shared_library.h"

#include <windows.h>

#include <stdexcept>

#include "platform/system_error_text.h"

namespace mrv {

// The name alone (an ASCII one), searched for as the program's own imports are: beside the
// program first.
SharedLibrary::SharedLibrary(const std::string& file)
    : file_(file), handle_(LoadLibraryA(file.c_str())) {
    if (handle_ == nullptr)
        throw std::runtime_error(
            file + " could not be loaded: " + system_error_text(static_cast<int>(GetLastError())));
}

void* SharedLibrary::symbol(const char* name) const {
    auto* address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (address == nullptr)
        throw std::runtime_error(file_ + " has no " + name + ": " +
                                 system_error_text(static_cast<int>(GetLastError())));
    return reinterpret_cast<void*>(address);
}

}  // namespace mrv
