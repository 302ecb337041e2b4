#pragma once
// Schedules one animation frame at a time. The drawn widgets take it as a seam so that tests can
// step an animation by hand.

#include <QTimer>

#include <functional>

namespace mrv::ui {

class FrameTimer {
public:
    virtual ~FrameTimer() = default;
    // Runs `frame` once after `ms` milliseconds on the UI thread, replacing any pending frame.
    virtual void schedule(int ms, std::function<void()> frame) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

class QtFrameTimer final : public FrameTimer {
public:
    QtFrameTimer();
    void schedule(int ms, std::function<void()> frame) override;
    void cancel() override;
    bool pending() const override;

private:
    QTimer timer_;
    std::function<void()> frame_;
};

}  // namespace mrv::ui
