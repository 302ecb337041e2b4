#pragma once
// Small helpers for checking rendered images.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <string>

#include "ui/drawing.h"

namespace mrv::ui::test {

// The colour of the image at a logical point (device pixel ratio taken into account).
inline QColor pixel_at(const QImage& img, QPointF at) {
    const double dpr = img.devicePixelRatio();
    return img.pixelColor(static_cast<int>(at.x() * dpr), static_cast<int>(at.y() * dpr));
}

// True when every channel (alpha included) is within `tolerance` of `expected`.
inline bool near_colour(const QColor& actual, const QColor& expected, int tolerance = 24) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

inline std::string describe(const QColor& c) {
    return c.name(QColor::HexArgb).toStdString();
}

}  // namespace mrv::ui::test
