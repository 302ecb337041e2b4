// Renders the gauge, the speed graph and every icon in both themes to PNG files, one per state,
// plus one contact sheet per theme, for reviewers' eyes and for the tests.
//
//   mrv_gallery <folder> [--dpr N]

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/gauge.h"
#include "ui/icons.h"
#include "ui/speed_graph.h"
#include "ui/theme.h"
#include "util/format.h"

namespace {

using mrv::ui::Gauge;
using mrv::ui::SpeedGraph;
using mrv::ui::Theme;

// Each value is drawn with each badge, so one theme yields 7 x 5 = 35 gauge files.
const std::vector<double> GAUGE_VALUES = {0, 0.5, 10, 93.4, 1000, 1234.5, 10000};
struct Badge {
    const char* slug;
    const char* text;
};
const std::vector<Badge> BADGES = {{"none", ""},
                                   {"search", "ПОИСК СЕРВЕРА…"},
                                   {"download", "ЗАГРУЗКА"},
                                   {"upload", "ОТДАЧА"},
                                   {"done", "ГОТОВО"}};
const std::vector<std::string> ICONS = {"gauge",   "settings", "test",   "providers",
                                        "history", "profile",  "unknown"};

// A plausible download: a ramp to about 480 Mbit/s with a little deterministic ripple.
std::vector<double> sample_run(int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        // Approaches 1 with a time constant of 18 samples: i = 0 gives 0, i = 18 about 0.63, or
        // 303 Mbit/s before the ripple.
        const double ramp = 1 - std::exp(-i / 18.0);
        out.push_back(480 * ramp + 25 * std::sin(i * 0.37) + 12 * std::sin(i * 1.9));
    }
    return out;
}

struct GraphCase {
    const char* slug;
    std::vector<double> values;
};
std::vector<GraphCase> graph_cases() {
    return {{"empty", {}},
            {"two-points", {120, 340}},
            {"170-points", sample_run(170)},
            {"zeros", std::vector<double>(40, 0.0)}};
}

// Whole numbers get no decimal and others get one, so file names carry "1000" but "93.4".
QString value_slug(double v) {
    return QString::fromStdString(mrv::format_fixed(v, v == std::floor(v) ? 0 : 1));
}

// Places images left to right in rows, in logical units. x_ and y_ mark the end of what is already
// placed, without the gap before the next image; row_h_ is the tallest image of the open row.
class Sheet {
public:
    Sheet(int width, const QColor& bg) : width_(width), bg_(bg) {}
    void add(const QImage& img) {
        // Pixels divided by the ratio: a gauge 840 pixels wide at ratio 2 takes 420 units.
        const int w = static_cast<int>(img.width() / img.devicePixelRatio());
        const int h = static_cast<int>(img.height() / img.devicePixelRatio());
        // On a sheet 2172 wide the fifth 420-unit gauge needs 1728 + 420 + 12 = 2160 and fits; a
        // sixth would need 2592 and wraps.
        if (x_ + w + GAP > width_) newline();
        items_.push_back({img, QPoint(x_ + GAP, y_ + GAP)});
        x_ += w + GAP;
        row_h_ = std::max(row_h_, h);
    }
    void newline() {
        y_ += row_h_ + GAP;
        x_ = 0;
        row_h_ = 0;
    }
    QImage image(double dpr) const {
        // The open row is counted too, so no closing newline() is needed; the two gaps are the
        // margins above and below that row.
        QImage out(QSize(width_, y_ + row_h_ + 2 * GAP) * dpr, QImage::Format_ARGB32_Premultiplied);
        // Has to come before the painter is created, so that the logical positions from add()
        // scale to the sheet's pixels.
        out.setDevicePixelRatio(dpr);
        out.fill(bg_);
        QPainter p(&out);
        for (const auto& [img, at] : items_) p.drawImage(at, img);
        return out;
    }

private:
    static constexpr int GAP = 12;
    int width_, x_ = 0, y_ = 0, row_h_ = 0;
    QColor bg_;
    std::vector<std::pair<QImage, QPoint>> items_;
};

bool save(const QImage& img, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name + ".png");
    if (img.save(path)) return true;
    std::fprintf(stderr, "mrv_gallery: cannot write %s\n", qPrintable(path));
    return false;
}

bool render_theme(bool dark, const QDir& dir, double dpr) {
    Theme tm(dark);
    const QString theme = dark ? "dark" : "light";
    Sheet sheet(5 * (420 + 12) + 12, tm.drawing().bg);
    bool ok = true;

    // One gauge serves the whole theme and keeps its state between renders, so the loop sets both
    // phase and value each time.
    Gauge gauge(nullptr, tm, {.size = {420, 232}});
    for (double v : GAUGE_VALUES) {
        for (const auto& badge : BADGES) {
            gauge.set_phase(badge.text);
            gauge.set_value(v, true);
            const QImage img = gauge.render(dpr);
            // Unlike &&, &= still calls save() after a failure, so one unwritable file does not
            // hold back the rest.
            ok &= save(img, dir, QString("gauge-%1-%2-%3").arg(theme, value_slug(v), badge.slug));
            sheet.add(img);
        }
        sheet.newline();
    }

    for (const auto& c : graph_cases()) {
        SpeedGraph graph(nullptr, tm, {404, 74});
        for (double v : c.values) graph.add(v);
        const QImage img = graph.render(dpr);
        ok &= save(img, dir, QString("graph-%1-%2").arg(theme, c.slug));
        sheet.add(img);
    }
    sheet.newline();

    const auto& p = tm.drawing();
    for (const auto& name : ICONS) {
        for (const bool accent : {false, true}) {
            QImage icon = mrv::ui::draw_icon(name, 40, accent ? p.accent : p.muted);
            ok &= save(icon, dir,
                       QString("icon-%1-%2-%3")
                           .arg(theme, QString::fromStdString(name), accent ? "accent" : "muted"));
            // Changes only the size on the sheet, where 40 pixels now take 20 units; the pixels
            // stay as saved.
            icon.setDevicePixelRatio(2);
            sheet.add(icon);
        }
    }
    sheet.newline();
    sheet.add(mrv::ui::make_tray_image(64));
    sheet.add(mrv::ui::draw_app_icon(256));
    ok &= save(sheet.image(dpr), dir, "sheet-" + theme);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mrv_gallery <folder> [--dpr N]\n");
        return 2;
    }
    double dpr = 1.0;
    const qsizetype at = args.indexOf("--dpr");
    // Text that is not a number converts to 0 and so ends up as 1, as does any ratio below 1; a
    // trailing --dpr without a value is ignored.
    if (at > 0 && at + 1 < args.size()) dpr = std::max(1.0, args[at + 1].toDouble());
    QDir dir(args[1]);
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "mrv_gallery: cannot create %s\n", qPrintable(args[1]));
        return 1;
    }
    // A failure in the dark theme skips the light one, although each theme tries all its own
    // files.
    const bool ok = render_theme(true, dir, dpr) && render_theme(false, dir, dpr);
    return ok ? 0 : 1;
}
