/*
 * Carries out the lock with LockFileEx on one distant byte, while the holder's process id sits as
 * text at the start of the same file. The constructor opens the file before it tries the lock, and
 * only a successful try leads to writing the id.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include <array>
#include <charconv>
#include <string>

namespace mrv {
namespace {

// The lock covers a byte far past the process id, so that others can still read the id.
constexpr DWORD LOCK_OFFSET = 0x40000000;

HANDLE file_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

void FileLock::open_file(const std::filesystem::path& path) {
    // Sharing reads and writes lets a second process open the file while it is held; otherwise it
    // could neither try the lock nor read the id.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(file);
}

bool FileLock::try_lock() {
    OVERLAPPED range{};
    range.Offset = LOCK_OFFSET;
    return LockFileEx(file_of(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                      0, &range) != 0;
}

long long FileLock::read_holder() const {
    std::array<char, 32> text{};
    OVERLAPPED at{};
    DWORD n = 0;
    long long pid = 0;
    if (ReadFile(file_of(handle_), text.data(), static_cast<DWORD>(text.size() - 1), &n, &at) &&
        n > 0)
        std::from_chars(text.data(), text.data() + n, pid);
    return pid;
}

void FileLock::write_own_id() {
    HANDLE file = file_of(handle_);
    holder_ = static_cast<long long>(GetCurrentProcessId());
    const std::string pid = std::to_string(holder_) + "\r\n";
    OVERLAPPED start{};
    DWORD written = 0;
    // The new id goes over the old one before the rest is cut off: "42" written over "1234567"
    // would otherwise leave "567" on a second line.
    if (WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &start)) {
        SetFilePointer(file, static_cast<LONG>(pid.size()), nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
}

void FileLock::close_file() {
    CloseHandle(file_of(handle_));
}

}  // namespace mrv
