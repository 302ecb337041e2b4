#pragma once

#include <filesystem>

namespace mrv {

// The folder holding the running executable; the current folder if the system cannot tell.
std::filesystem::path executable_dir();

}  // namespace mrv
