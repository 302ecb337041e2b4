#include "platform/file_lock.h"

#include <windows.h>

#include <array>
#include <charconv>
#include <string>

namespace mrv {
namespace {

// The lock covers a byte far past the process id, so that others can still read the id.
constexpr DWORD LOCK_OFFSET = 0x40000000;

long long read_pid(HANDLE file) {
    std::array<char, 32> text{};
    OVERLAPPED at{};
    DWORD n = 0;
    long long pid = 0;
    if (ReadFile(file, text.data(), static_cast<DWORD>(text.size() - 1), &n, &at) && n > 0)
        std::from_chars(text.data(), text.data() + n, pid);
    return pid;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    OVERLAPPED range{};
    range.Offset = LOCK_OFFSET;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        holder_ = read_pid(file);
        return;
    }
    held_ = true;
    holder_ = static_cast<long long>(GetCurrentProcessId());
    const std::string pid = std::to_string(holder_) + "\r\n";
    OVERLAPPED start{};
    DWORD written = 0;
    if (WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, &start)) {
        SetFilePointer(file, static_cast<LONG>(pid.size()), nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
}

FileLock::~FileLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace mrv
