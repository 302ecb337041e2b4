/*
 * Runs queued tasks on a limited set of threads and carries their results back to the thread that
 * owns the object. A task goes from start through the queue to work_loop; a result goes from
 * deliver into a second queue, which apply_waiting empties after a queued signal. The two queues
 * have separate mutexes, and neither is held while a task or a delivery runs.
 */
#include "app/controllers/background.h"

#include <exception>

#include "util/log.h"

namespace mrv::app {
namespace {

// Runs `step`, logging a failure instead of ending the program.
void guarded(const std::string& what, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        log_entry(LogCategory::Ui, LogLevel::Error, what + ": " + e.what());
    } catch (...) {
        log_entry(LogCategory::Ui, LogLevel::Error, what + ": failed");
    }
}

}  // namespace

void DeliveryHold::put(Delivery delivery) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(delivery));
    }
    ready_.notify_one();
}

std::optional<Delivery> DeliveryHold::take_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return !items_.empty(); })) return std::nullopt;
    Delivery delivery = std::move(items_.front());
    items_.pop_front();
    return delivery;
}

Background::Background(int max_threads) : max_threads_(static_cast<std::size_t>(max_threads)) {
    connect(this, &Background::delivered, this, &Background::apply_waiting, Qt::QueuedConnection);
}

// Queued tasks are finished, not dropped, before the stop flag is set. The lock is released before
// joining because each worker must take it again to leave its wait.
Background::~Background() {
    std::unique_lock lock(tasks_mutex_);
    all_done_.wait(lock, [this] { return all_done(); });
    stopping_ = true;
    std::vector<std::thread> threads = std::move(threads_);
    lock.unlock();
    // The idle workers wake up to the flag and end.
    task_ready_.notify_all();
    for (std::thread& thread : threads) thread.join();
}

// A thread is added only when none is idle and the limit is not reached; otherwise the task waits
// in the queue. A new thread cannot miss it, since the task is queued first.
void Background::start(const char* what, std::function<void()> work) {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back({what, std::move(work)});
    if (idle_threads_ == 0 && threads_.size() < max_threads_)
        threads_.emplace_back([this] { work_loop(); });
    task_ready_.notify_one();
}

void Background::work_loop() {
    std::unique_lock lock(tasks_mutex_);
    for (;;) {
        ++idle_threads_;
        task_ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        --idle_threads_;
        if (tasks_.empty()) return;  // stopping, with nothing left to do
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // Counted under the same lock as the removal, so all_done cannot see an empty queue while
        // this task is still to run.
        ++busy_;
        lock.unlock();
        guarded(task.what, task.work);
        task.work = nullptr;  // what the work captured goes before it counts as done
        lock.lock();
        --busy_;
        if (all_done()) all_done_.notify_all();
    }
}

// Deliveries already waiting are not moved to the hold and are still applied.
void Background::hold_deliveries(std::shared_ptr<DeliveryHold> hold) {
    std::lock_guard lock(deliveries_mutex_);
    hold_ = std::move(hold);
}

void Background::deliver(Delivery delivery) {
    {
        std::lock_guard lock(deliveries_mutex_);
        if (hold_) {
            hold_->put(std::move(delivery));
            return;
        }
        waiting_.push_back(std::move(delivery));
    }
    emit delivered();
}

// One call drains the queue, so later signals may find it empty. Applying outside the lock lets a
// delivery post another.
void Background::apply_waiting() {
    for (;;) {
        Delivery delivery;
        {
            std::lock_guard lock(deliveries_mutex_);
            if (waiting_.empty()) return;
            delivery = std::move(waiting_.front());
            waiting_.pop_front();
        }
        guarded(delivery.what, delivery.apply);
    }
}

}  // namespace mrv::app
