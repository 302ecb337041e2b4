/*
 * Supplies fonts from a process-wide cache, all in one family chosen on first use, and converts
 * angles to screen points.
 */
#include "ui/drawing.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace mrv::ui {
namespace {

// "Segoe UI" where it exists; else a sans-serif family that covers Cyrillic.
QString design_family() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families(QFontDatabase::Cyrillic);
        for (const char* name : {"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans"})
            if (installed.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
        return QStringLiteral("Sans Serif");
    }();
    return family;
}

}  // namespace

const QFont& load_font(int size, bool bold) {
    static std::map<std::pair<int, bool>, QFont> cache;
    const auto key = std::make_pair(size, bold);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont font(design_family());
        // Qt requires a pixel size above zero; smaller requests get 1 but stay cached under the
        // size asked for.
        font.setPixelSize(std::max(1, size));
        font.setBold(bold);
        font.setStyleHint(QFont::SansSerif);
        font.setHintingPreference(QFont::PreferNoHinting);
        // Map nodes do not move on insertion, so references returned earlier stay valid as the
        // cache grows.
        it = cache.emplace(key, font).first;
    }
    return it->second;
}

QPointF polar_point(double cx, double cy, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    // The sine is subtracted because y points down: radius 10 at 90 degrees from (50, 50) gives
    // (50, 40).
    return {cx + radius * std::cos(a), cy - radius * std::sin(a)};
}

}  // namespace mrv::ui
