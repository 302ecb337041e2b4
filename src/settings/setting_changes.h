#pragma once
// Who hears of changed settings. The store announces each key whose value a write changed, on the
// writer's thread, once the value is in the store: settings are written from workers too, so a
// subscriber that lives on another thread hops there itself.

#include <functional>
#include <memory>

#include "settings/setting_keys.h"

namespace mrv {

class SettingChanges {
public:
    using Callback = std::function<void(SettingKey)>;

    // Ends its subscription when destroyed. Until then the callback may run on any writer's
    // thread; the destructor waits for a call under way on another thread, so that what the
    // callback uses may go right after it. A callback must not wait for a thread that is
    // destroying its own subscription.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        void reset();

    private:
        friend class SettingChanges;
        struct Entry;
        struct Registry;
        Subscription(std::shared_ptr<Registry> registry, std::shared_ptr<Entry> entry);

        std::shared_ptr<Registry> registry_;
        std::shared_ptr<Entry> entry_;
    };

    SettingChanges();

    // Calls `callback` with every key announced from now on, for as long as the result lives.
    [[nodiscard]] Subscription subscribe(Callback callback);

    // Calls every subscriber with `key` on this thread, in subscription order. A subscriber that
    // throws stays subscribed and the others still hear of the change: a write never fails for
    // what a listener does with it.
    void announce(SettingKey key) const;

private:
    std::shared_ptr<Subscription::Registry> registry_;
};

}  // namespace mrv
