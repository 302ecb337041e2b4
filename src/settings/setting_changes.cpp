#include "settings/setting_changes.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mrv {

struct SettingChanges::Subscription::Entry {
    explicit Entry(Callback c) : callback(std::move(c)) {}

    const Callback callback;
    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    // The threads inside the callback now; the same thread may be in it more than once when a
    // callback writes a setting itself.
    std::vector<std::thread::id> callers;

    void call(SettingKey key) {
        const std::thread::id me = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex);
            if (!active) return;
            callers.push_back(me);
        }
        // No lock is held while the callback runs: it may write settings, and writers on two
        // threads would otherwise wait for each other's subscribers.
        try {
            callback(key);
        } catch (...) {
            // The value is stored all the same; the other subscribers still hear of it.
        }
        {
            std::lock_guard lock(mutex);
            callers.erase(std::find(callers.begin(), callers.end(), me));
        }
        idle.notify_all();
    }

    // After this no call starts, and none is under way but the calling thread's own.
    void end() {
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock lock(mutex);
        active = false;
        idle.wait(lock, [&] {
            return std::all_of(callers.begin(), callers.end(),
                               [&](std::thread::id caller) { return caller == me; });
        });
    }
};

struct SettingChanges::Subscription::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
};

SettingChanges::Subscription::Subscription(std::shared_ptr<Registry> registry,
                                           std::shared_ptr<Entry> entry)
    : registry_(std::move(registry)), entry_(std::move(entry)) {}

SettingChanges::Subscription::~Subscription() {
    reset();
}

SettingChanges::Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)), entry_(std::move(other.entry_)) {}

SettingChanges::Subscription& SettingChanges::Subscription::operator=(
    Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void SettingChanges::Subscription::reset() {
    if (!entry_) return;
    entry_->end();
    {
        std::lock_guard lock(registry_->mutex);
        std::erase(registry_->entries, entry_);
    }
    entry_.reset();
    registry_.reset();
}

SettingChanges::SettingChanges() : registry_(std::make_shared<Subscription::Registry>()) {}

SettingChanges::Subscription SettingChanges::subscribe(Callback callback) {
    auto entry = std::make_shared<Subscription::Entry>(std::move(callback));
    {
        std::lock_guard lock(registry_->mutex);
        registry_->entries.push_back(entry);
    }
    return {registry_, std::move(entry)};
}

void SettingChanges::announce(SettingKey key) const {
    std::vector<std::shared_ptr<Subscription::Entry>> entries;
    {
        std::lock_guard lock(registry_->mutex);
        entries = registry_->entries;
    }
    for (const auto& entry : entries) entry->call(key);
}

}  // namespace mrv
