#include "platform/private_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace mrv {

// %LOCALAPPDATA% belongs to the user already; nothing needs tightening.
void ensure_private_dir(const fs::path& dir) {
    fs::create_directories(dir);
}

void make_private(const fs::path&) noexcept {}

std::FILE* open_private(const fs::path& file, bool exclusive) {
    if (!exclusive) return _wfopen(file.c_str(), L"wb");
    // The "x" of fopen is newer than the system's msvcrt.dll; the flags of open are not.
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TRUNC | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* stream = _wfdopen(fd, L"wb");
    if (stream == nullptr) _close(fd);
    return stream;
}

std::FILE* append_private(const fs::path& file) {
    return _wfopen(file.c_str(), L"ab");
}

int sync_to_disk(std::FILE* file) {
    return _commit(_fileno(file));
}

}  // namespace mrv
