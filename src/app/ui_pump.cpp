/*
 * Hands queued events to one handler in timed passes that share the thread with the rest of the
 * event loop. A single-shot timer is armed again at the end of a pass, so the interval counts from
 * there and slow handlers cannot pile up passes.
 */
#include "app/ui_pump.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace mrv::app {

UiPump::UiPump(std::shared_ptr<EventQueue> queue, Handler handler, QObject* parent)
    : QObject(parent), queue_(std::move(queue)), handler_(std::move(handler)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { poll_ui(); });
}

void UiPump::start(int first_delay_ms) {
    started_ = true;
    timer_.start(first_delay_ms);
}

int UiPump::poll_ui() {
    int handled = 0;
    while (handled < BATCH) {
        auto event = queue_->try_pop();
        if (!event) break;
        ++handled;
        try {
            handler_(*event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ui event %s failed: %s\n", event->kind.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "ui event %s failed\n", event->kind.c_str());
        }
    }
    if (started_) timer_.start(INTERVAL_MS);
    return handled;
}

}  // namespace mrv::app
