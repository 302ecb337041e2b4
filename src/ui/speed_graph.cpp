/*
 * Keeps a bounded queue of readings and paints it as a smooth curve with a fill, a ringed and
 * labelled peak, and a dot on the newest reading. Each change to the readings or the tone ends in
 * a redraw. Painting scales the readings to points, one for each, then adds points between them
 * for the curve. The peak is looked up among the readings, so its index fits the scaled points but
 * not the longer curve.
 */
#include "ui/speed_graph.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/drawing.h"
#include "ui/theme.h"
#include "util/format.h"

namespace mrv::ui {
namespace {

constexpr double PAD = 10;
constexpr double PEAK_RING = 5;   // the peak's ring reaches this far from it, its pen included
constexpr double PEAK_CLEAR = 2;  // kept between the ring and the peak's label
const QString HINT = QStringLiteral("График замера появится во время теста");

QColor qc(const QColor& color, double alpha = 255) {
    return Palette::with_alpha(color, alpha);
}

// The fill under the curve is a faint veil, so that the curve stays what the eye follows: alpha
// a third of 190 at the image's top, fading with the 1.25th power to nothing at its bottom.
QLinearGradient fill_gradient(const QColor& color, double height) {
    constexpr double TOP_ALPHA = 190.0 / 3;
    QLinearGradient grad(0, 0, 0, height);
    constexpr int STOPS = 12;
    // A gradient runs straight between stops, so thirteen of them stand in for the power curve.
    // Halfway down, 63.3 * 0.5^1.25 is about 26.6, cut to an alpha of 26.
    for (int i = 0; i <= STOPS; ++i) {
        const double y = static_cast<double>(i) / STOPS;
        grad.setColorAt(y, qc(color, TOP_ALPHA * std::pow(std::max(0.0, 1 - y), 1.25)));
    }
    return grad;
}

// Half a circle of `radius` around `centre`, from centre + normal * radius to centre - normal *
// radius, bulging along `outward`.
void add_cap(QPolygonF& poly, QPointF centre, QPointF normal, QPointF outward, double radius) {
    constexpr int STEPS = 8;
    // Leaves out both ends of the half circle, since the outline adds those points itself.
    for (int k = 1; k < STEPS; ++k) {
        const double a = M_PI * k / STEPS;
        poly << centre + (normal * std::cos(a) + outward * std::sin(a)) * radius;
    }
}

// The outline of a line of `width` along `pts` with round ends, as one polygon: filling it costs
// a fraction of stroking a long polyline, and a translucent line is blended once where it folds.
QPolygonF line_outline(const std::vector<QPointF>& pts, double width) {
    const double half = width / 2;
    std::vector<QPointF> normals(pts.size(), QPointF(0, -1));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The direction at a point runs from its previous to its next neighbour, which evens out
        // the corner; at either end the point itself stands in for the missing one.
        const QPointF d = pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0];
        const double len = std::hypot(d.x(), d.y());
        // Coinciding neighbours give no direction and would divide by zero, so the previous normal
        // is reused; the first point keeps the preset one.
        normals[i] = len > 1e-9 ? QPointF(-d.y() / len, d.x() / len) : normals[i > 0 ? i - 1 : 0];
    }
    // Turns a normal back into the direction of travel: a line going right has normal (0, 1) and
    // gives (1, 0). The caps below need it, and also at least one point in `pts`.
    auto ahead = [](QPointF n) { return QPointF(n.y(), -n.x()); };
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(pts.size() * 2 + 16));
    for (std::size_t i = 0; i < pts.size(); ++i) poly << pts[i] + normals[i] * half;
    add_cap(poly, pts.back(), normals.back(), ahead(normals.back()), half);
    for (std::size_t i = pts.size(); i-- > 0;) poly << pts[i] - normals[i] * half;
    add_cap(poly, pts.front(), -normals.front(), -ahead(normals.front()), half);
    return poly;
}

void draw_line(QPainter& p, const std::vector<QPointF>& pts, double width, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Where the line folds, its outline overlaps itself; the odd-even rule could leave holes
    // there.
    p.drawPolygon(line_outline(pts, width), Qt::WindingFill);
}

void draw_grid(QPainter& p, QSizeF size, const QColor& color) {
    p.setPen(QPen(qc(color), 1.0));
    for (int i = 1; i <= 3; ++i) {
        // Divides the padded height into quarters: at height 100 the lines lie at 30, 50 and 70.
        const double y = PAD + (size.height() - 2 * PAD) * i / 4;
        p.drawLine(QPointF(PAD, y), QPointF(size.width() - PAD, y));
    }
}

}  // namespace

SpeedGraph::SpeedGraph(QWidget* parent, Theme& theme, QSize size, int max_points)
    : DrawnWidget(parent, theme, size),
      size_(size),
      max_points_(static_cast<std::size_t>(max_points)) {
    redraw();
}

void SpeedGraph::add(double v) {
    // Negative readings are stored as 0, and so is NaN: std::max returns its first argument when
    // the comparison fails, so the order of the two matters.
    points_.push_back(std::max(0.0, v));
    while (points_.size() > max_points_) points_.pop_front();
    redraw();
}

void SpeedGraph::clear() {
    points_.clear();
    redraw();
}

void SpeedGraph::set_color(Tone tone) {
    tone_ = tone;
    redraw();
}

std::vector<QPointF> SpeedGraph::plot_points(const std::deque<double>& values, QSizeF size) {
    std::vector<QPointF> out;
    if (values.empty()) return out;
    // The factor leaves headroom: the highest reading reaches 1/1.2, about 83%, of the plot
    // height. The floor of 1 avoids dividing by zero when all readings are 0.
    const double top = std::max(*std::max_element(values.begin(), values.end()), 1.0) * 1.2;
    const double plot_h = size.height() - 2 * PAD;
    // Counts gaps, not points: five readings across a width of 100 lie 20 apart. The lower limit
    // of 1 covers a single reading.
    const double step =
        (size.width() - 2 * PAD) / std::max<double>(1, static_cast<double>(values.size()) - 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        out.emplace_back(PAD + static_cast<double>(i) * step,
                         size.height() - PAD - plot_h * values[i] / top);
    return out;
}

QRectF SpeedGraph::peak_label_rect(QSizeF size, QPointF peak, QSizeF label) {
    const double bottom = peak.y() - PEAK_RING - PEAK_CLEAR;
    // std::clamp needs its upper bound to be no less than the lower; a label too wide for the
    // graph would break that, so the bound is raised to PAD.
    const double left = std::clamp(peak.x() - label.width() / 2, PAD,
                                   std::max(PAD, size.width() - PAD - label.width()));
    return {QPointF(left, std::max(0.0, bottom - label.height())), label};
}

std::vector<QPointF> SpeedGraph::smooth_points(const std::vector<QPointF>& pts) {
    if (pts.size() < 3) return pts;
    std::vector<QPointF> out{pts.front()};
    // The first point, plus three for each of the n - 1 segments.
    out.reserve(pts.size() * 3 - 2);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const QPointF p1 = pts[i], p2 = pts[i + 1];
        // The end segments lack an outer neighbour, so their own end point is used twice.
        const QPointF p0 = i > 0 ? pts[i - 1] : p1;
        const QPointF p3 = i + 2 < pts.size() ? pts[i + 2] : p2;
        // Catmull-Rom interpolation between p1 and p2. For heights 0, 0, 10, 10 the point at 0.3
        // has height 2.58. The segment's end is then added as it is, so the curve passes through
        // each reading.
        for (double t : {0.3, 0.6}) {
            const double t2 = t * t, t3 = t2 * t;
            out.push_back(0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                 (3 * p1 - p0 - 3 * p2 + p3) * t3));
        }
        out.push_back(p2);
    }
    return out;
}

QImage SpeedGraph::render(double dpr) const {
    const Palette& pal = theme_.drawing();
    const QSizeF size(size_);
    // The image is sized in device pixels; with the ratio set on it, the painting below works in
    // logical ones.
    QImage img(size_ * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(qc(pal.surface));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    draw_grid(p, size, pal.border_soft);
    // The return in this branch also guarantees the curve code below at least two points.
    if (points_.size() < 2) {
        const QFont& font = load_font(10);
        const QFontMetricsF m(font);
        p.setFont(font);
        p.setPen(qc(pal.muted));
        p.drawText(QPointF(size.width() / 2 - m.horizontalAdvance(HINT) / 2,
                           size.height() / 2 - 6 + m.ascent()),
                   HINT);
        return img;
    }

    // The tone is a pointer to a Palette member, so it picks the matching colour from whichever
    // theme's table is in use.
    const QColor& color = pal.*tone_;
    const std::vector<QPointF> pts = plot_points(points_, size);
    const std::vector<QPointF> curve = smooth_points(pts);

    QPolygonF area(curve.begin(), curve.end());
    area << QPointF(curve.back().x(), size.height() - PAD)
         << QPointF(curve.front().x(), size.height() - PAD);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_gradient(color, size.height()));
    p.drawPolygon(area);

    draw_line(p, curve, 6, qc(color, 60));
    draw_line(p, curve, 2, qc(color));

    // Among equal highest readings the earliest is marked.
    const auto peak_at = std::max_element(points_.begin(), points_.end());
    const QPointF peak = pts[static_cast<std::size_t>(peak_at - points_.begin())];
    p.setPen(QPen(qc(color), 2));
    p.setBrush(qc(pal.surface));
    // Radius 4 plus half the pen's width of 2 makes the 5 of PEAK_RING; change them together.
    p.drawEllipse(peak, 4, 4);

    const QString label = QStringLiteral("пик ") + QString::fromStdString(format_speed(*peak_at));
    const QFont& font = load_font(8, true);
    const QRectF ink = QFontMetricsF(font, &img).tightBoundingRect(label);
    const QRectF at = peak_label_rect(size, peak, ink.size());
    p.setFont(font);
    p.setPen(qc(pal.muted));
    // Text is placed by its baseline, while the tight rectangle starts above it. With an ink top
    // of -7 and a target top of 20, the baseline goes to 27.
    p.drawText(at.topLeft() - ink.topLeft(), label);

    p.setPen(Qt::NoPen);
    p.setBrush(qc(color));
    p.drawEllipse(pts.back(), 2.6, 2.6);
    return img;
}

}  // namespace mrv::ui
