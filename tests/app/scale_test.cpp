// The window drawn for the screen's pixel ratio. The suite runs this once as it is and again with
// QT_SCALE_FACTOR 1.5 and 2: screenshots of both themes at each factor go to the screenshots
// folder, and at 2 the gauge's arc must be drawn at device pixels, its edge antialiased.
#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "ui/gauge.h"
#include "ui/gauge_geometry.h"

namespace mrv::app::test {
namespace {

double scale_factor() {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return factor.isEmpty() ? 1.0 : factor.toDouble();
}

class ScaleTest : public AppTest {};

TEST_F(ScaleTest, BothThemesAreDrawnForThePixelRatio) {
    const double factor = scale_factor();
    for (const char* theme : {"Тёмная", "Светлая"}) {
        write_settings({{"theme", theme}});
        MainWindow& w = start_app();
        ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
        EXPECT_DOUBLE_EQ(w.devicePixelRatioF(), factor);
        const QImage shot = w.grab().toImage();
        EXPECT_EQ(shot.width(), qRound(w.width() * factor));
        // The drawn widgets render at the device's pixels rather than being scaled up.
        EXPECT_DOUBLE_EQ(test_page(w).findChild<ui::Gauge*>()->image().devicePixelRatio(), factor);
        // A run on a screen lower than the window names it: "main-dark-x2-1280x1024".
        const QString screen = w.height() < 780 ? qEnvironmentVariable("MRV_TEST_SCREEN") : "";
        save_screenshot(&w, QString("main-%1-x%2%3")
                                .arg(w.colors().is_dark ? "dark" : "light")
                                .arg(factor)
                                .arg(screen.isEmpty() ? "" : "-" + screen));
        app.reset();
    }
}

// On every screen the suite stands the window on (MRV_TEST_SCREEN, at each factor) it opens
// wholly on the screen's free area, as large as it wants where that fits, its navigation in
// reach; what its pages cannot hold then scrolls, also at the smallest the user can make it.
TEST_F(ScaleTest, TheWindowOpensWhollyOnTheScreen) {
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    const QRect free = w.screen()->availableGeometry();
    SCOPED_TRACE(
        QString("a free area of %1 x %2").arg(free.width()).arg(free.height()).toStdString());
    EXPECT_TRUE(free.contains(w.frameGeometry()));
    const QSize frame = w.frameGeometry().size() - w.size();
    EXPECT_EQ(w.size(), QSize(470, 780).boundedTo(free.size() - frame));
    EXPECT_LE(w.minimumHeight(), w.height());
    for (const char* nav : {"nav_test", "nav_providers", "nav_history", "nav_profile"}) {
        const QWidget* button = shell_part(w, nav);
        EXPECT_TRUE(QRect(QPoint(0, 0), w.size())
                        .contains(QRect(button->mapTo(&w, QPoint(0, 0)), button->size())))
            << nav;
    }
    expect_laid_out(&w, "test page");
    // A screen too low for the window lowers only its least height: its least width still
    // holds the page's rows, also once a row has grown wider than they were at start.
    w.resize(w.minimumSize());
    expect_laid_out(&w, "test page at the smallest window");
    auto* gauge = test_page(w).findChild<ui::Gauge*>();
    gauge->setMinimumWidth(gauge->minimumWidth() + 40);
    QCoreApplication::sendPostedEvents();
    w.resize(w.minimumSize());
    expect_laid_out(&w, "test page at the smallest window, a row grown");
}

TEST_F(ScaleTest, TheGaugeArcEdgeIsSmoothAtTwo) {
    if (scale_factor() != 2.0) GTEST_SKIP() << "runs at QT_SCALE_FACTOR=2";
    MainWindow& w = start_app();
    const QImage image = test_page(w).findChild<ui::Gauge*>()->image();
    ASSERT_EQ(image.devicePixelRatio(), 2.0);
    // Down the vertical through the dial's top, across the outer edge of the band: device pixels
    // in between the band and what lies outside it, and neighbours that differ.
    const ui::GaugeLayout g = ui::gauge_layout(420, 232);
    const int x = qRound(g.cx * 2);
    const int edge = qRound((g.cy - g.r - g.arc_w / 2) * 2);
    const QColor outside = image.pixelColor(x, edge - 6);
    const QColor band = image.pixelColor(x, edge + 6);
    ASSERT_NE(outside, band);
    int between = 0;
    for (int y = edge - 4; y <= edge + 4; ++y) {
        const QColor c = image.pixelColor(x, y);
        between += c != outside && c != band;
    }
    EXPECT_GE(between, 1) << "a blocky edge: no pixel between the band and the face";
    bool odd_step = false;  // an image scaled up from half the size changes only every 2 pixels
    for (int y = edge - 4; y <= edge + 4; y += 2)
        odd_step |= image.pixelColor(x, y) != image.pixelColor(x, y + 1);
    EXPECT_TRUE(odd_step);
}

}  // namespace
}  // namespace mrv::app::test
