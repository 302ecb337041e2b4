#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>

namespace mrv {
namespace {

long long read_pid(int fd) {
    std::array<char, 32> text{};
    const ssize_t n = pread(fd, text.data(), text.size() - 1, 0);
    long long pid = 0;
    if (n > 0) std::from_chars(text.data(), text.data() + n, pid);
    return pid;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    handle_ = fd;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        holder_ = read_pid(fd);
        return;
    }
    held_ = true;
    holder_ = getpid();
    const std::string pid = std::to_string(holder_) + "\n";
    // A lock whose number could not be written still holds; a refused process names no holder.
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
    }
}

FileLock::~FileLock() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace mrv
