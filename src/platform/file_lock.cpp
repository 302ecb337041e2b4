#include "platform/file_lock.h"

#include <algorithm>
#include <thread>

namespace mrv {
namespace {

// A holder of a settings lock lets go within milliseconds; the waiter asks often at first and
// less often the longer it waits, so that many waiters do not keep the processor busy.
constexpr std::chrono::milliseconds FIRST_RETRY{1};
constexpr std::chrono::milliseconds LONGEST_RETRY{20};

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) : FileLock(path, {}) {}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    open_file(path);
    if (!opened()) return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (std::chrono::milliseconds pause = FIRST_RETRY; !try_lock();
         pause = std::min(pause * 2, LONGEST_RETRY)) {
        if (std::chrono::steady_clock::now() + pause > deadline) {
            holder_ = read_holder();
            return;
        }
        std::this_thread::sleep_for(pause);
    }
    held_ = true;
    write_own_id();
}

FileLock::~FileLock() {
    if (opened()) close_file();
}

}  // namespace mrv
