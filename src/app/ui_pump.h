#pragma once
// Drains the UI queue on the UI thread: at most 80 events a pass, passes 60 ms apart, in order.
// A handler that throws is reported on stderr and the pump goes on with the next event.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/event_queue.h"

namespace mrv::app {

class UiPump : public QObject {
public:
    static constexpr int BATCH = 80;
    static constexpr int INTERVAL_MS = 60;

    using Handler = std::function<void(const Event&)>;
    UiPump(std::shared_ptr<EventQueue> queue, Handler handler, QObject* parent = nullptr);

    // Starts the passes: the first after `first_delay_ms`.
    void start(int first_delay_ms);
    // One pass; returns how many events it handled. Arms the next pass when started.
    int poll_ui();

private:
    std::shared_ptr<EventQueue> queue_;
    Handler handler_;
    QTimer timer_;
    bool started_ = false;
};

}  // namespace mrv::app
