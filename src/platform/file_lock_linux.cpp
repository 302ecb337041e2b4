/*
 * Carries out the lock with flock on a descriptor kept in handle_, and stores the holder's process
 * id as text in the same file.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>

namespace mrv {

void FileLock::open_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps a program started later from inheriting the descriptor, which would hold the
    // lock on after this object closed its own.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) handle_ = fd;
}

bool FileLock::try_lock() {
    // flock belongs to the open file description, so two objects that each opened the file exclude
    // each other even in one process.
    return flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
}

long long FileLock::read_holder() const {
    std::array<char, 32> text{};
    const ssize_t n = pread(static_cast<int>(handle_), text.data(), text.size() - 1, 0);
    long long pid = 0;
    if (n > 0) std::from_chars(text.data(), text.data() + n, pid);
    return pid;
}

void FileLock::write_own_id() {
    const int fd = static_cast<int>(handle_);
    holder_ = getpid();
    const std::string pid = std::to_string(holder_) + "\n";
    // A lock whose number could not be written still holds; a refused process names no holder.
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
    }
}

void FileLock::close_file() {
    close(static_cast<int>(handle_));
}

}  // namespace mrv
