/*
 * Runs one callback after a delay; scheduling again replaces the waiting callback and restarts the
 * delay.
 */
#include "ui/frame_timer.h"

#include <utility>

namespace mrv::ui {

QtFrameTimer::QtFrameTimer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Moved out before the call, so the frame can schedule the next one without overwriting
        // itself while running.
        auto frame = std::move(frame_);
        frame_ = nullptr;
        if (frame) frame();
    });
}

void QtFrameTimer::schedule(int ms, std::function<void()> frame) {
    frame_ = std::move(frame);
    timer_.start(ms);
}

void QtFrameTimer::cancel() {
    timer_.stop();
    frame_ = nullptr;
}

bool QtFrameTimer::pending() const {
    return timer_.isActive();
}

}  // namespace mrv::ui
