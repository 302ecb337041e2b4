#include "platform/private_files.h"

#include <io.h>

namespace fs = std::filesystem;

namespace mrv {

// %LOCALAPPDATA% belongs to the user already; nothing needs tightening.
void ensure_private_dir(const fs::path& dir) {
    fs::create_directories(dir);
}

void make_private(const fs::path&) noexcept {}

std::FILE* open_private(const fs::path& file, bool exclusive) {
    return _wfopen(file.c_str(), exclusive ? L"wbx" : L"wb");
}

int sync_to_disk(std::FILE* file) {
    return _commit(_fileno(file));
}

}  // namespace mrv
