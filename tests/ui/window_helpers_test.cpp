// Window placement on real (offscreen) widgets and screens, and the no-op chrome on Linux.
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/window_helpers.h"

namespace {

using mrv::ui::center_on_parent_position;
using mrv::ui::center_window_position;

const QRect FULL_HD(0, 0, 1920, 1080);

// The left edge takes half of the spare width, while the top takes less than half of the spare
// height: 1080 - 780 leaves 300, of which 115 go above. Spare room may be negative: 600 - 700 =
// -100 gives -38, where rounding down would give -39.
TEST(WindowPlacementTest, CenterWindowSitsAboveTheMiddleCutTowardZero) {
    struct Case {
        const char* what;
        QRect screen;
        int width, height;
        QPoint expected;
    };
    const Case cases[] = {
        {"main window", FULL_HD, 470, 780, {725, 115}},
        {"larger than the screen", QRect(0, 0, 800, 600), 1000, 700, {-100, -38}},
        {"second screen", QRect(1920, 0, 1280, 1024), 470, 780, {2325, 93}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(center_window_position(c.screen, c.width, c.height), c.expected);
    }
}

// The main window on screens of every size: never beyond the free area, its title bar included.
TEST(WindowPlacementTest, AWindowFitsTheScreensFreeArea) {
    // The frame counts as part of the window while it is placed, but the expected rectangle is the
    // client area inside it. With a 30 pixel title bar, 1040 - 810 leaves 230, of which 88 go
    // above, so the client area starts at 88 + 30 = 118. On the 728 pixel high area the height
    // shrinks to 728 - 30 = 698.
    struct Case {
        const char* what;
        QRect available;
        QSize wanted;
        QMargins frame;
        QRect expected;
    };
    const QMargins title(0, 30, 0, 0);
    const Case cases[] = {
        {"full HD", QRect(0, 0, 1920, 1040), {470, 780}, {}, {725, 100, 470, 780}},
        {"full HD with a title bar",
         QRect(0, 0, 1920, 1040),
         {470, 780},
         title,
         {725, 118, 470, 780}},
        {"1366 x 768 with a panel below",
         QRect(0, 0, 1366, 728),
         {470, 780},
         title,
         {448, 30, 470, 698}},
        {"1280 x 1024 at scale 2, a panel above",
         QRect(0, 12, 640, 500),
         {470, 780},
         title,
         {85, 42, 470, 470}},
        {"narrower than the window",
         QRect(0, 0, 400, 900),
         {470, 780},
         QMargins(2, 2, 2, 2),
         {2, 46, 396, 780}},
        {"second screen", QRect(1920, 0, 1280, 1024), {470, 780}, {}, {2325, 93, 470, 780}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = mrv::ui::fit_window_geometry(c.available, c.wanted, c.frame);
        EXPECT_EQ(placed, c.expected);
        // Adding the frame back must still land inside the free area, whatever the expected
        // numbers say.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame)));
    }
}

TEST(WindowPlacementTest, CenterOnParentUsesUpperThirdAndStaysOnScreen) {
    struct Case {
        const char* what;
        QRect parent, screen;
        int width, height;
        QPoint expected;
    };
    // The dialog takes half of the spare width and a third of the spare height: 100 + 70 / 2 = 135
    // and 50 + 360 / 3 = 170. The result is then held 10 pixels from the left, top and right edges
    // and 40 from the bottom: 1920 - 440 - 10 = 1470 and 1080 - 566 - 40 = 474. When the dialog is
    // larger than the screen these limits cross, and the left and top ones win, giving 10, 10.
    const Case cases[] = {
        {"provider card", QRect(100, 50, 470, 780), FULL_HD, 400, 420, {135, 170}},
        {"odd leftovers round down", QRect(100, 50, 471, 782), FULL_HD, 400, 420, {135, 170}},
        {"wider than the parent", QRect(0, 0, 470, 780), FULL_HD, 540, 515, {10, 88}},
        {"bottom right", QRect(1700, 900, 470, 780), FULL_HD, 440, 566, {1470, 474}},
        {"larger than the screen",
         QRect(0, 0, 800, 600),
         QRect(0, 0, 800, 600),
         1000,
         700,
         {10, 10}},
        {"second screen",
         QRect(1925, 50, 300, 780),
         QRect(1920, 0, 1920, 1080),
         400,
         420,
         {1930, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(center_on_parent_position(c.parent, c.screen, c.width, c.height), c.expected);
    }
}

class WindowHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here returns before the pointer is used and keeps the test body from
        // running.
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        screen_ = QGuiApplication::primaryScreen()->geometry();
    }
    QRect screen_;
};

TEST_F(WindowHelpersTest, CenterWindowSizesAndPlacesOnTheWidgetsScreen) {
    QWidget window;
    mrv::ui::center_window(&window, 300, 200);
    EXPECT_EQ(window.size(), QSize(300, 200));
    const QRect placed = window.frameGeometry();
    // One pixel of slack, as the centre of a QRect with an even side is rounded to a whole pixel.
    EXPECT_LE(std::abs(placed.center().x() - screen_.center().x()), 1);
    EXPECT_GT(placed.top() - screen_.top(), 0);
    EXPECT_LT(placed.top() - screen_.top(), screen_.bottom() - placed.bottom());
}

TEST_F(WindowHelpersTest, CenterOnParentReadsTheParentsClientAreaAndFallsBackWithoutOne) {
    // The least screen on which the edge limits leave the dialog alone: 100 + 35 + 400 + 10 = 545
    // wide and 50 + 27 + 420 + 40 = 537 high.
    ASSERT_GE(screen_.width(), 545);
    ASSERT_GE(screen_.height(), 537);
    QWidget parent;
    parent.setGeometry(screen_.x() + 100, screen_.y() + 50, 470, 501);
    parent.show();
    // Shown, the window has a frame (two pixels all round offscreen); the dialog is placed over
    // what lies inside it: 50 + 81 / 3 = 77 down, where the frame would give 48 + 85 / 3 = 76.
    ASSERT_NE(parent.frameGeometry(), parent.geometry());
    QWidget dialog;
    mrv::ui::center_on_parent(&dialog, &parent, 400, 420);
    EXPECT_EQ(dialog.geometry(), QRect(screen_.x() + 135, screen_.y() + 77, 400, 420));

    QWidget orphan;
    QWidget centred;
    // Without a parent the result must equal plain centring of the same size.
    mrv::ui::center_on_parent(&orphan, nullptr, 400, 420);
    mrv::ui::center_window(&centred, 400, 420);
    EXPECT_EQ(orphan.geometry(), centred.geometry());
}

TEST_F(WindowHelpersTest, ChromeAndSoundsDoNothingHereAndCreateNoNativeWindow) {
    QWidget hidden;
    mrv::ui::enable_dark_titlebar(&hidden, true);
    // Qt sets this attribute once a widget has its native window, so it shows whether the call
    // forced one into being before the widget was shown.
    EXPECT_FALSE(hidden.testAttribute(Qt::WA_WState_Created));

    QWidget shown;
    shown.show();
    const QRect before = shown.geometry();
    mrv::ui::enable_dark_titlebar(&shown, false);
    mrv::ui::enable_dark_titlebar(&shown, true);
    mrv::ui::enable_dark_titlebar(nullptr);
    EXPECT_EQ(shown.geometry(), before);
    EXPECT_TRUE(shown.isVisible());

    mrv::ui::enable_dpi_awareness();
    for (const char* kind : {"done", "error", ""}) EXPECT_NO_THROW(mrv::ui::play_sound(kind));
}

}  // namespace
