#pragma once
// Thread-safe FIFO of progress and UI events. Producers never block on the consumer.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace mrv {

// An event is a kind ("servers", "history", ...) and its arguments as a JSON array.
struct Event {
    std::string kind;
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
};

class EventQueue {
public:
    void push(Event event) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(event));
        }
        ready_.notify_one();
    }

    std::optional<Event> try_pop() {
        std::lock_guard lock(mutex_);
        return pop_locked();
    }

    std::optional<Event> pop_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [this] { return !items_.empty(); });
        return pop_locked();
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    std::optional<Event> pop_locked() {
        if (items_.empty()) return std::nullopt;
        Event event = std::move(items_.front());
        items_.pop_front();
        return event;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> items_;
};

}  // namespace mrv
