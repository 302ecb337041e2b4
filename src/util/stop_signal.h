#pragma once
// A thread-safe event flag that can be waited on with a time-out.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mrv {

class StopSignal {
public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            flag_.store(true);
        }
        changed_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        flag_.store(false);
    }
    bool is_set() const { return flag_.load(); }
    // Sleeps up to `timeout`; returns early (true) once the flag is set.
    bool wait_for(std::chrono::duration<double> timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return flag_.load(); });
    }
    const std::atomic<bool>& flag() const { return flag_; }

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace mrv
