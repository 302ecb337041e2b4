#include "ui/icons.h"

#include <QBrush>
#include <QColor>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/paths.h"

namespace mrv::ui {
namespace {

// Icons are described in a unit square and drawn at this many times the asked size, so that the
// reduction smooths every edge the same way.
constexpr int SUPERSAMPLE = 4;

// An open polyline; its width is the stroke width times `width_factor`, cut to whole pixels.
struct Line {
    std::vector<QPointF> points;
    double width_factor = 1.0;
};
// A circle that fits its bounding box, stroke included.
struct Circle {
    QPointF centre;
    double radius;
    bool filled = false;
};
// A hollow rounded rectangle that fits its box, stroke included.
struct Rounded {
    QRectF box;
    double radius;
};
// An open arc of a circle, stroked inside the circle's bounding box; angles in degrees,
// anticlockwise from three o'clock.
struct Arc {
    QPointF centre;
    double radius;
    double start;
    double span;
};
using Shape = std::variant<Line, Circle, Rounded, Arc>;

Circle ring(double cx, double cy, double r) {
    return {{cx, cy}, r};
}
Circle dot(double cx, double cy, double r) {
    return {{cx, cy}, r, true};
}
Rounded bar(double x0, double y0, double x1, double y1) {
    return {QRectF(QPointF(x0, y0), QPointF(x1, y1)), 0.05};
}

std::vector<Shape> settings_shapes() {
    std::vector<Shape> shapes{ring(0.5, 0.5, 0.14)};
    for (int degrees = 0; degrees < 360; degrees += 45) {
        const double a = degrees * std::numbers::pi / 180.0;
        shapes.push_back(Line{{{0.5 + 0.23 * std::cos(a), 0.5 + 0.23 * std::sin(a)},
                               {0.5 + 0.34 * std::cos(a), 0.5 + 0.34 * std::sin(a)}}});
    }
    return shapes;
}

std::vector<Shape> describe(std::string_view name) {
    if (name == "gauge") {
        return {ring(0.5, 0.56, 0.34), Line{{{0.5, 0.56}, {0.72, 0.32}}, 1.2},
                dot(0.5, 0.56, 0.055), Line{{{0.26, 0.84}, {0.74, 0.84}}}};
    }
    if (name == "test") {
        return {ring(0.5, 0.5, 0.34), Line{{{0.5, 0.5}, {0.68, 0.34}}, 1.15}, dot(0.5, 0.5, 0.05)};
    }
    if (name == "providers") {
        return {bar(0.18, 0.5, 0.38, 0.82), bar(0.41, 0.34, 0.61, 0.82),
                bar(0.64, 0.2, 0.84, 0.82)};
    }
    if (name == "history") {
        return {ring(0.5, 0.5, 0.34), Line{{{0.5, 0.32}, {0.5, 0.52}, {0.66, 0.6}}}};
    }
    if (name == "profile") {
        return {ring(0.5, 0.35, 0.15),
                Line{{{0.22, 0.82}, {0.28, 0.66}, {0.5, 0.6}, {0.72, 0.66}, {0.78, 0.82}}}};
    }
    if (name == "settings") return settings_shapes();
    return {ring(0.5, 0.5, 0.32)};
}

QImage transparent_image(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws shapes described in a unit square of `side` pixels, with stroke width `stroke`.
class ShapePainter {
public:
    ShapePainter(QPainter& painter, double side, int stroke, const QBrush& ink)
        : painter_(painter), side_(side), stroke_(stroke), ink_(ink) {}

    void operator()(const Line& line) const {
        QPainterPath path(scaled(line.points.front()));
        for (auto it = line.points.begin() + 1; it != line.points.end(); ++it) {
            path.lineTo(scaled(*it));
        }
        painter_.strokePath(path, pen(static_cast<int>(stroke_ * line.width_factor)));
    }

    void operator()(const Circle& circle) const {
        if (circle.filled) {
            const double r = circle.radius * side_;
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(ink_);
            painter_.drawEllipse(scaled(circle.centre), r, r);
            return;
        }
        painter_.setPen(pen(stroke_));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawEllipse(stroke_box(circle.centre, circle.radius));
    }

    void operator()(const Arc& arc) const {
        QPainterPath path;
        const QRectF box = stroke_box(arc.centre, arc.radius);
        path.arcMoveTo(box, arc.start);
        path.arcTo(box, arc.start, arc.span);
        painter_.strokePath(path, pen(stroke_));
    }

    void operator()(const Rounded& rounded) const {
        const double half = stroke_ / 2.0;
        const QRectF box(scaled(rounded.box.topLeft()), scaled(rounded.box.bottomRight()));
        const double corner = std::max(0.0, rounded.radius * side_ - half);
        painter_.setPen(pen(stroke_));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRoundedRect(box.adjusted(half, half, -half, -half), corner, corner);
    }

private:
    QPointF scaled(const QPointF& unit) const { return unit * side_; }
    // The path a stroke follows so that it runs inside the circle's bounding box, not across
    // its edge.
    QRectF stroke_box(const QPointF& centre, double radius) const {
        const double mid = std::max(0.0, radius * side_ - stroke_ / 2.0);
        return {scaled(centre) - QPointF(mid, mid), QSizeF(2 * mid, 2 * mid)};
    }
    QPen pen(int width) const {
        return QPen(ink_, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    }

    QPainter& painter_;
    double side_;
    int stroke_;
    QBrush ink_;
};

int stroke_width(int side) {
    return std::max(2, static_cast<int>(side * 0.085));
}

void paint_icon(QPainter& painter, std::string_view name, double side, int stroke,
                const QBrush& ink) {
    painter.setRenderHint(QPainter::Antialiasing);
    const ShapePainter shape_painter(painter, side, stroke, ink);
    for (const Shape& shape : describe(name)) std::visit(shape_painter, shape);
}

QImage reduce(const QImage& working, int size) {
    return working.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The largest image `reader` holds; ICO files list their sizes in no fixed order.
QImage largest_image(QImageReader& reader) {
    QImage best;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (!image.isNull() && image.width() * image.height() > best.width() * best.height()) {
            best = std::move(image);
        }
    }
    return best;
}

// The app icon's plate: a dark rounded square, lit slightly from the top.
void paint_plate(QPainter& painter, int side) {
    const double border = side / 64.0;
    const QRectF plate = QRectF(0, 0, side, side).adjusted(border, border, -border, -border);
    QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
    fill.setColorAt(0, QColor("#101827"));
    fill.setColorAt(1, QColor("#0A111D"));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#22304A"), border * 2));
    painter.setBrush(fill);
    const double corner = side * 0.22;
    painter.drawRoundedRect(plate, corner, corner);
}

}  // namespace

QImage draw_icon(const std::string& name, int size, const QColor& color) {
    const QColor ink(color.rgb());  // opaque whatever the caller's alpha
    const int side = size * SUPERSAMPLE;
    QImage working = transparent_image(side);
    QPainter painter(&working);
    paint_icon(painter, name, side, stroke_width(side), ink);
    painter.end();
    return reduce(working, size);
}

QImage load_icon_image(const std::filesystem::path& file, int size) {
    QImageReader reader(QString::fromStdString(path_utf8(file)));
    const QImage image = largest_image(reader);
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage make_tray_image(int size) {
    const QImage image = load_icon_image(resource_path("icon.ico"), size);
    return image.isNull() ? draw_tray_dial(size) : image;
}

QImage draw_tray_dial(int size) {
    QImage image = transparent_image(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The ring fills the box (3, 3)-(size - 3, size - 3) with its stroke inside it.
    const int ring_width = std::max(2, size / 12);
    const double half = ring_width / 2.0;
    painter.setPen(QPen(QColor(0, 163, 255), ring_width));
    painter.drawEllipse(
        QRectF(QPointF(3, 3), QPointF(size - 3, size - 3)).adjusted(half, half, -half, -half));

    const int c = size / 2;
    const int reach = size / 5;
    painter.setPen(QPen(QColor(0, 240, 255), std::max(2, size / 14), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(c, c), QPointF(c + reach, c - reach));
    return image;
}

QImage draw_app_icon(int size) {
    const int side = size * SUPERSAMPLE;
    QImage working = transparent_image(side);
    QPainter painter(&working);
    paint_plate(painter, side);

    // A speedometer: a dim track, the reading in the accent gradient and the needle pointing at
    // its end. Small sizes get bolder strokes so that they survive the reduction to a few pixels;
    // the needle stops short of the arc so that the two never merge.
    const double stroke = size <= 16 ? 0.125 : size <= 32 ? 0.11 : 0.1;
    const QPointF centre(0.5, 0.56);
    const double radius = 0.36;
    const Arc track{centre, radius, 225, -270};
    const Arc reading{centre, radius, 225, -180};
    const double reach = (radius - 1.5 * stroke - 0.035) / std::numbers::sqrt2;
    const Line needle{{centre, centre + QPointF(reach, -reach)}};
    const Circle hub = dot(centre.x(), centre.y(), 0.075);

    QLinearGradient accent(QPointF(0, side), QPointF(side, 0));
    accent.setColorAt(0, QColor("#17A9FF"));
    accent.setColorAt(1, QColor("#4FD0FF"));
    painter.setRenderHint(QPainter::Antialiasing);
    const int stroke_pixels = static_cast<int>(side * stroke);
    const ShapePainter dim(painter, side, stroke_pixels, QColor("#0B3A5E"));
    const ShapePainter lit(painter, side, stroke_pixels, accent);
    dim(track);
    lit(reading);
    lit(needle);
    lit(hub);
    painter.end();
    return reduce(working, size);
}

}  // namespace mrv::ui
