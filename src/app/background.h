#pragma once
// The window's work off its own thread: site requests, update checks and downloads, the test run.
// The pool is owned here and waited for on destruction, so no worker outlives the window. What a
// worker produces comes back to the window's thread and is applied there only if its context
// object (the window, a page, a dialog) still exists: a page or dialog that is gone drops it.

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace mrv::app {

// A worker's value on its way to the window's thread.
struct Delivery {
    std::string what;             // the work's name ("history", "providers", ...)
    std::any value;               // what it produced
    std::function<void()> apply;  // applies it; does nothing once the context is gone
};

// Deliveries held instead of applied: tests read the replies and apply them in any order.
class DeliveryHold {
public:
    void put(Delivery delivery);
    std::optional<Delivery> take_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Delivery> items_;
};

class Background {
public:
    explicit Background(int max_threads);
    // Waits for every worker.
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Runs `work` on the pool and hands its value to `apply` on the window's thread, unless
    // `context` is gone by then. A failure inside `work` is logged with `what` and applies nothing.
    template <class Work, class Apply>
    void run(const char* what, QObject* context, Work work, Apply apply) {
        using Value = std::decay_t<std::invoke_result_t<Work&>>;
        start(what,
              [this, what, guard = QPointer<QObject>(context), work = std::move(work),
               apply = std::move(apply)]() mutable { post<Value>(what, guard, work(), apply); });
    }

    // Hands `apply(value)` to the window's thread, where it runs if `context` still exists.
    // Workers call it for values they produce along the way (a download's progress).
    template <class Value, class Apply>
    void post(const char* what, const QPointer<QObject>& context, Value value, Apply apply) {
        auto applied = [context, value, apply] {
            if (context) apply(value);
        };
        deliver({what, std::move(value), std::move(applied)});
    }

    // Runs `work` with nothing to hand back. A failure inside is logged with `what`.
    void start(const char* what, std::function<void()> work);
    // Waits at most `timeout` for the workers; false when some are still at work.
    bool wait(std::chrono::milliseconds timeout);
    // From now on deliveries go to `hold` (null: they are applied again).
    void hold_deliveries(std::shared_ptr<DeliveryHold> hold);

private:
    void deliver(Delivery delivery);

    QThreadPool pool_;
    // Lives on the window's thread: deliveries are queued calls to it.
    QObject receiver_;
    std::mutex hold_mutex_;
    std::shared_ptr<DeliveryHold> hold_;
};

}  // namespace mrv::app
