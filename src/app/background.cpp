/*
 * Runs named work on a thread pool and brings the values back to the thread that owns the receiver
 * object. start() wraps the work in guarded(), so an exception ends that work and not the program.
 * deliver() then queues a call to receiver_ or, while a hold is set, parks the delivery there
 * until take_for() picks it up. Workers and the setter share hold_, so it is touched only under
 * hold_mutex_.
 */
#include "app/background.h"

#include <QMetaObject>

#include <cstdio>
#include <exception>

namespace mrv::app {
namespace {

// Runs `step`, reporting a failure on the standard error stream instead of ending the program.
void guarded(const std::string& what, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: failed\n", what.c_str());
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
    // The predicate is tested under the lock before sleeping and after each wake-up, so an item
    // put earlier is taken at once and a spurious wake-up does not end the wait.
    if (!ready_.wait_for(lock, timeout, [this] { return !items_.empty(); })) return std::nullopt;
    Delivery delivery = std::move(items_.front());
    items_.pop_front();
    return delivery;
}

Background::Background(int max_threads) {
    pool_.setMaxThreadCount(max_threads);
}

Background::~Background() {
    // Members are destroyed in reverse order, so receiver_ and hold_ would go before pool_'s own
    // destructor waits. Waiting here keeps them alive for workers that are still delivering.
    pool_.waitForDone();
}

void Background::start(const char* what, std::function<void()> work) {
    pool_.start([what, work = std::move(work)] { guarded(what, work); });
}

bool Background::wait(std::chrono::milliseconds timeout) {
    return pool_.waitForDone(static_cast<int>(timeout.count()));
}

void Background::hold_deliveries(std::shared_ptr<DeliveryHold> hold) {
    std::lock_guard lock(hold_mutex_);
    hold_ = std::move(hold);
}

void Background::deliver(Delivery delivery) {
    {
        std::lock_guard lock(hold_mutex_);
        if (hold_) {
            hold_->put(std::move(delivery));
            return;
        }
    }
    QMetaObject::invokeMethod(
        &receiver_,
        [what = std::move(delivery.what), apply = std::move(delivery.apply)] {
            guarded(what, apply);
        },
        Qt::QueuedConnection);
}

}  // namespace mrv::app
