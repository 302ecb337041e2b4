#pragma once
// The window's work off its own thread: site requests, update checks and downloads, the test run.
// The workers are owned here and waited for on destruction, so no worker outlives the window. What
// a worker produces comes back to the window's thread and is applied there only if its context
// object (the window, a page, a dialog) still exists: a page or dialog that is gone drops it.

#include <QObject>
#include <QPointer>

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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

// Workers are our own threads (up to `max_threads`, started as work comes) and every hand-over,
// to a worker and back to the window, goes through a mutex of ours: the tools that look for data
// races see each one, which they cannot for the toolkit's own queues. The workers wait on a plain
// condition variable and a flag, not on stop tokens: built with MinGW, the window's closing hung
// now and then with a worker stuck inside the stop-token wait, which the plain wait has not done.
class Background : public QObject {
    Q_OBJECT

public:
    explicit Background(int max_threads);
    // Waits for every worker.
    ~Background() override;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Runs `work` on a worker and hands its value to `apply` on the window's thread, unless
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
    // From now on deliveries go to `hold` (null: they are applied again).
    void hold_deliveries(std::shared_ptr<DeliveryHold> hold);

signals:
    // A delivery is waiting; queued to the window's thread.
    void delivered();

private:
    struct Task {
        const char* what;
        std::function<void()> work;
    };

    void deliver(Delivery delivery);
    void apply_waiting();
    void work_loop();
    bool all_done() const { return tasks_.empty() && busy_ == 0; }

    const std::size_t max_threads_;
    std::mutex tasks_mutex_;  // guards tasks_, busy_, idle_threads_, stopping_ and threads_
    std::condition_variable task_ready_;
    std::condition_variable all_done_;
    std::deque<Task> tasks_;
    int busy_ = 0;
    int idle_threads_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;

    std::mutex deliveries_mutex_;  // guards waiting_ and hold_
    std::deque<Delivery> waiting_;
    std::shared_ptr<DeliveryHold> hold_;
};

}  // namespace mrv::app
