#pragma once
// The live chart under the gauge: a smoothed curve of recent speeds with a gradient fill, a faint
// grid, the peak marked with its value and a dot on the newest point.

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <deque>
#include <string>
#include <vector>

#include "ui/drawn_widget.h"
#include "ui/palette.h"

namespace mrv::ui {

class Theme;

class SpeedGraph : public DrawnWidget {
    Q_OBJECT

public:
    SpeedGraph(QWidget* parent, Theme& theme, QSize size = {540, 96}, int max_points = 170);

    void add(double v);
    void clear();
    // The curve's colour: a token of the current theme, so that it follows a theme change.
    using Tone = QColor Palette::*;
    void set_color(Tone tone);

    QImage render(double device_pixel_ratio) const override;
    const std::deque<double>& points() const { return points_; }

    // Catmull-Rom: two points inserted between each pair of neighbours (t = 0.3, 0.6).
    static std::vector<QPointF> smooth_points(const std::vector<QPointF>& points);
    // Where each point lies in a plot of `size` (index of the peak: the first highest value).
    static std::vector<QPointF> plot_points(const std::deque<double>& values, QSizeF size);
    // Where the peak's label of `label` size stands in a plot of `size` whose peak is drawn at
    // `peak`: just above the peak's ring, which tops the curve, centred on it as far as the plot's
    // sides allow.
    static QRectF peak_label_rect(QSizeF size, QPointF peak, QSizeF label);

private:
    QSize size_;
    std::size_t max_points_;
    std::deque<double> points_;
    Tone tone_ = &Palette::accent;
};

}  // namespace mrv::ui
