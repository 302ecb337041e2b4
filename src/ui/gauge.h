#pragma once
// The speedometer: a logarithmic 0..10 Gbit/s arc with a gradient band, scale, needle, value and
// a phase badge. While running, the needle glides toward each new speed in animation frames.

#include <QImage>
#include <QWidget>

class QPainter;

#include <memory>
#include <optional>
#include <string>

#include "ui/drawn_widget.h"
#include "ui/frame_timer.h"
#include "ui/gauge_geometry.h"

namespace mrv::ui {

struct Palette;
class Theme;

class Gauge : public DrawnWidget {
    Q_OBJECT

public:
    struct Options {
        QSize size{560, 250};
        std::string unit = "Мбит/с";
        int value_size = 42;
        bool show_ticks = true;
    };

    Gauge(QWidget* parent, Theme& theme, Options options,
          std::unique_ptr<FrameTimer> timer = std::make_unique<QtFrameTimer>());

    void set_value(double v, bool instant = false);
    void animate_to(double target);
    void set_phase(const std::string& text);
    void start();
    void stop();
    // Back to rest: no value, no peak, no phase.
    void reset();

    QImage render(double device_pixel_ratio) const override;

    double value() const { return value_; }
    double display() const { return display_; }
    double target() const { return target_; }
    double peak() const { return peak_; }
    bool running() const { return running_; }
    bool animating() const { return animating_; }
    const std::string& phase() const { return phase_; }

private:
    struct Layers {
        const Palette* palette = nullptr;
        double dpr = 0;
        QImage face, scale;
    };
    const Layers& layers(double dpr) const;
    void draw_texts(QPainter& p, const GaugeLayout& g, const Palette& pal, double shown) const;
    void step();

    Options options_;
    std::unique_ptr<FrameTimer> job_;
    double value_ = 0, display_ = 0, target_ = 0, peak_ = 0;
    std::string phase_;
    bool running_ = false;
    bool animating_ = false;
    mutable Layers layers_;
};

}  // namespace mrv::ui
