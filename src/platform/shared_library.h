#pragma once
// A library the program loads when it first needs it rather than with itself, so that its
// loading and its start-up code stay off the way to the first window.

#include <string>

namespace mrv {

class SharedLibrary {
public:
    // Loads the library `file` (a soname on Linux, a DLL's name on Windows), searched for where
    // the system looks for the program's own libraries. Throws std::runtime_error naming the
    // file and the system's reason when it cannot be loaded. The library stays loaded for the
    // rest of the process: what it started may still run when this object is gone.
    explicit SharedLibrary(const std::string& file);

    // The address of the function `name`; throws std::runtime_error when the library has none.
    void* symbol(const char* name) const;

    template <typename Function>
    void bind(Function*& slot, const char* name) const {
        slot = reinterpret_cast<Function*>(symbol(name));
    }

private:
    std::string file_;
    void* handle_ = nullptr;
};

}  // namespace mrv
