/*
 * Follows the kernel's /proc/self/exe link to the running binary, so the working folder matters
 * only as a fallback.
 */
#include <system_error>

#include "platform/executable_dir.h"

namespace mrv {

std::filesystem::path executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return exe.parent_path();
    return std::filesystem::current_path(ec);
}

}  // namespace mrv
