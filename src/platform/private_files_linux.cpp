/*
 * Keeps files and folders to their owner by setting the mode bits explicitly, whatever the umask
 * or an earlier mode was. Both openers go through open_owner_only, which sets the mode on the open
 * descriptor before a stream is made of it.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

namespace mrv {

void ensure_private_dir(const fs::path& dir) {
    fs::create_directories(dir);
    make_private(dir);
}

void make_private(const fs::path& path) noexcept {
    struct stat info {};
    // lstat describes a symbolic link itself, so a link is left alone instead of chmod changing
    // its target.
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    ::chmod(path.c_str(), S_ISDIR(info.st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR);
}

namespace {

std::FILE* open_owner_only(const fs::path& file, int flags, const char* mode) {
    const int fd = ::open(file.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    // The mode given to open() applies only to a file it creates.
    std::FILE* stream = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? ::fdopen(fd, mode) : nullptr;
    // Without a stream nothing else owns the descriptor; once fdopen succeeds, fclose on the
    // stream closes it.
    if (stream == nullptr) ::close(fd);
    return stream;
}

}  // namespace

std::FILE* open_private(const fs::path& file, bool exclusive) {
    return open_owner_only(file, O_TRUNC | (exclusive ? O_EXCL : 0), "wb");
}

std::FILE* append_private(const fs::path& file) {
    return open_owner_only(file, O_APPEND, "ab");
}

int sync_to_disk(std::FILE* file) {
    return ::fsync(fileno(file));
}

}  // namespace mrv
