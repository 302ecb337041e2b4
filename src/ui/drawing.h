#pragma once
// Values and helpers shared by the drawn widgets (gauge, speed graph).

#include <QColor>
#include <QFont>
#include <QPointF>

#include <string_view>

namespace mrv::ui {

// Period of one animation frame in milliseconds.
inline constexpr int ANIM_MS = 33;

// The design's font at `size` pixels: "Segoe UI" where installed, otherwise the best sans-serif
// with Cyrillic that fontconfig offers. Cached process-wide by (whole size, bold).
const QFont& load_font(int size, bool bold = false);

// The point at `radius` and `degrees` from (cx, cy), angles anticlockwise with y pointing down.
QPointF polar_point(double cx, double cy, double radius, double degrees);

}  // namespace mrv::ui
