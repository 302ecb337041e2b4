/*
 * Loads a library with dlopen and finds its functions with dlsym, turning a null result from
 * either into an exception that carries the loader's message.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace mrv {
namespace {

std::string loader_error() {
    const char* text = dlerror();
    return text ? text : "unknown reason";
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& file)
    : file_(file), handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr)
        throw std::runtime_error(file + " could not be loaded: " + loader_error());
}

void* SharedLibrary::symbol(const char* name) const {
    // Clears any earlier error, so that the text reported below belongs to this lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr)
        throw std::runtime_error(file_ + " has no " + name + ": " + loader_error());
    return address;
}

}  // namespace mrv
