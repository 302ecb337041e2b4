/*
 * Draws the download and upload of kept runs as two lines over one shared scale. set_points()
 * stores the runs, switches the empty text and asks for a repaint; paintEvent() then derives
 * everything else anew from points_, the widget's size and the current palette. The scale comes
 * from chart_scale(), which rounds the highest figure up to a top that splits into even steps.
 * Runs must come oldest first, since the first and last are taken as the ends of the time axis.
 */
#include "app/pages/results_chart.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "util/format.h"

namespace mrv::app {
namespace {

// Four steps between lines, so five lines are drawn, the bottom one included.
constexpr int GRID_LINES = 4;
constexpr double LEFT = 40, RIGHT = 10, TOP = 10, BOTTOM = 20;

// The top of the scale: GRID_LINES steps of 1, 2 or 5 times a power of ten, together at least
// `value`. A step is never below 1 Mbit/s, so that every line's whole number differs from the
// next one's.
double nice_top(double value) {
    // For 105 the wanted step is 26.25 and the power is 10; 10 and 20 are too small, 50 fits, and
    // the top is 200. For 0 the step is held at 1 and the top is 4, so paintEvent() never divides
    // by zero and log10 never sees 0.
    const double wanted = std::max(value / GRID_LINES, 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= wanted) return step * power * GRID_LINES;
    // The wanted step is below ten times the power, so the loop has returned by its last step;
    // this gives the same result as that step.
    return 10.0 * power * GRID_LINES;
}

// What the chart shows, for a screen reader: how many runs and the newest one's figures.
QString chart_description(const std::vector<ChartPoint>& points) {
    if (points.empty()) return "Замеров пока нет";
    const ChartPoint& newest = points.back();
    return QString("Замеров: %1, последний: загрузка %2, отдача %3")
        .arg(points.size())
        .arg(QString::fromStdString(format_speed(newest.download)),
             QString::fromStdString(format_speed(newest.upload)));
}

}  // namespace

ResultsChart::ResultsChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(130);
    auto* layout = new QVBoxLayout(this);
    empty_ = ui::plain_label(this, "График появится после первого замера", ui::font(10), "@muted");
    empty_->setObjectName("chart_empty");
    layout->addWidget(empty_, 0, Qt::AlignCenter);
    setAccessibleName("График последних замеров");
    setAccessibleDescription(chart_description(points_));
    // Colours are read from the palette at each paint, so a repaint is enough to take on a new
    // theme.
    connect(&ui::shell_theme(), &ui::Theme::changed, this, [this] { update(); });
}

void ResultsChart::set_points(std::vector<ChartPoint> points) {
    points_ = std::move(points);
    empty_->setVisible(points_.empty());
    setAccessibleDescription(chart_description(points_));
    update();
}

ChartScale chart_scale(double highest) {
    // The extra 5 percent keeps the highest run off the top line. A highest of 100 gives 105 and
    // so a top of 200, with the labels 0, 50, 100, 150 and 200.
    ChartScale scale{.top = nice_top(highest * 1.05)};
    // Tops go from 800 straight to 2000, so the switch comes with a highest run just under 762
    // Mbit/s. The labels are then 0, 0.5, 1, 1.5 and 2, a trailing ".0" being cut.
    const bool gigabits = scale.top >= 1000.0;
    scale.unit = gigabits ? "Гбит/с" : "Мбит/с";
    for (int i = 0; i <= GRID_LINES; ++i) {
        const double mark = scale.top * i / GRID_LINES;
        // Gigabit steps are whole hundreds of megabits at least: one decimal says them.
        const std::string text = gigabits ? format_fixed(mark / 1000.0, 1) : format_fixed(mark, 0);
        scale.labels << QString::fromStdString(
            gigabits && text.ends_with(".0") ? text.substr(0, text.size() - 2) : text);
    }
    return scale;
}

// One maximum over both figures, so that the two lines can be compared by height.
ChartScale ResultsChart::scale() const {
    double highest = 0.0;
    for (const ChartPoint& point : points_)
        highest = std::max({highest, point.download, point.upload});
    ChartScale scale = chart_scale(highest);
    if (points_.empty()) scale.labels.clear();
    return scale;
}

void ResultsChart::paintEvent(QPaintEvent*) {
    const ui::Palette& c = ui::shell_theme().shell();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the fixed height of 130 the plot is 100 high, from 10 down to 110.
    const QRectF plot(LEFT, TOP, width() - LEFT - RIGHT, height() - TOP - BOTTOM);

    const ChartScale scale = this->scale();
    const double top = scale.top;
    const QStringList& labels = scale.labels;

    p.setFont(ui::font(8));
    for (int i = 0; i <= GRID_LINES; ++i) {
        const double y = plot.bottom() - plot.height() * i / GRID_LINES;
        p.setPen(QPen(c.border, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // Without runs a scale would only number nothing; the words in the middle say why.
        if (labels.isEmpty()) continue;
        p.setPen(c.muted);
        // A band 16 high centred on the line, ending 6 short of the plot.
        p.drawText(QRectF(0, y - 8, LEFT - 6, 16), Qt::AlignRight | Qt::AlignVCenter, labels[i]);
    }
    if (points_.empty()) return;

    // Runs stand at their times; runs of one moment are spread evenly instead.
    const std::int64_t first = points_.front().timestamp;
    const std::int64_t span = points_.back().timestamp - first;
    const auto x_of = [&](std::size_t i) {
        // A single run stands at the right edge, where the newest belongs; it also keeps the even
        // spread below from dividing by zero.
        if (points_.size() == 1) return plot.right();
        // Times 100, 150 and 300 give the shares 0, 0.25 and 1. Three runs of one moment give 0,
        // 0.5 and 1.
        const double share = span > 0 ? double(points_[i].timestamp - first) / double(span)
                                      : double(i) / double(points_.size() - 1);
        return plot.left() + plot.width() * share;
    };
    const auto line = [&](double ChartPoint::*value, const QColor& colour) {
        QPainterPath path;
        for (std::size_t i = 0; i < points_.size(); ++i) {
            // Y grows downwards, so the height is taken off the bottom: with a top of 200, a run
            // of 50 lies 25 above it.
            const QPointF at(x_of(i), plot.bottom() - plot.height() * (points_[i].*value) / top);
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(at, 2.5, 2.5);
        }
        // The dots leave a filled brush behind, which would fill the area under the path.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    };
    // Upload goes first, so download lies on top where the lines cross.
    line(&ChartPoint::upload, c.purple);
    line(&ChartPoint::download, c.accent);

    p.setPen(c.muted);
    p.drawText(QRectF(plot.left(), plot.bottom() + 4, plot.width(), BOTTOM - 4),
               Qt::AlignLeft | Qt::AlignVCenter, scale.unit + ", последние замеры");
    p.setPen(c.accent);
    // Ends 70 short of the right edge to leave room for the upload's word, which is drawn flush
    // right in the same band.
    p.drawText(QRectF(plot.left(), plot.bottom() + 4, plot.width() - 70, BOTTOM - 4),
               Qt::AlignRight | Qt::AlignVCenter, "↓ загрузка");
    p.setPen(c.purple);
    p.drawText(QRectF(plot.left(), plot.bottom() + 4, plot.width(), BOTTOM - 4),
               Qt::AlignRight | Qt::AlignVCenter, "↑ отдача");
}

}  // namespace mrv::app
