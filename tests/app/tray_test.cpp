// Closing and minimising: hiding with and without a tray, the tray icon and its menu on a real X
// server with a tray host, balloons, and the program's exit.
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/single_instance.h"
#include "app/tray_controller.h"
#include "app_site.h"
#include "child_window.h"
#include "page_probe.h"
#include "ui/icons.h"

namespace mrv::app::test {
namespace {

// ---- in this process: offscreen, so without any tray ----

TEST(TrayIconTest, EachSizeAndPixelRatioGetsAnImageDrawnForItsPixels) {
    const QIcon icon = tray_icon();
    for (const int size : {16, 22, 24, 32, 48})
        for (const double ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(ratio));
            const QPixmap shown = icon.pixmap(QSize(size, size), ratio);
            // The pixmap is measured in device pixels, not in logical size: 22 at ratio 1.5 must
            // come back 33 pixels wide and still report the ratio 1.5.
            const int pixels = qRound(size * ratio);
            EXPECT_EQ(shown.size(), QSize(pixels, pixels));
            EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), ratio);
        }
    // Where a tray's size meets a drawn one exactly, that drawing is shown as it is.
    const QImage large = mrv::ui::make_tray_image(96).convertToFormat(QImage::Format_ARGB32);
    // 48 at ratio 2.0 needs 96 pixels, the size drawn above. Both images go through the same
    // format because QImage treats images of different formats as unequal even when they look
    // alike.
    EXPECT_EQ(icon.pixmap(QSize(48, 48), 2.0).toImage().convertToFormat(QImage::Format_ARGB32),
              large);
}

// The window and the instance lock live in this process, and the second launch is a real child
// process. Its request comes back through activate_requested, which is connected here by hand to
// bring_to_front.
TEST_F(AppTest, WithoutATrayClosingHidesAndASecondLaunchBringsTheWindowBack) {
    MainWindow& w = start_app();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // The same name goes to the child's environment below; with another name the second launch
    // would not meet this instance.
    const QString name = unique_instance_name();
    SingleInstance instance(name);
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::primary);
    QObject::connect(&instance, &SingleInstance::activate_requested, &w,
                     &MainWindow::bring_to_front);

    w.close();
    EXPECT_FALSE(w.isVisible());
    // Closing hides the window although no icon was made, so a second launch has to be able to
    // bring it back.
    EXPECT_EQ(controller_of<TrayController>(w).icon(), nullptr);

    // The real program, launched again by the user.
    QTemporaryDir data;
    QProcess second;
    second.setProcessEnvironment(child_environment(data.path(), AppSite::instance().base(), name));
    second.start(MRV_MIRAVEL_PATH);
    // This process holds the window that must react, so the wait polls instead of blocking in
    // waitForFinished().
    ASSERT_TRUE(wait_for([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(wait_for([&] { return w.isVisible(); }));
    EXPECT_FALSE(w.isMinimized());
}

TEST_F(AppTest, MinimisingHidesOnlyWhenClosingIntoTheTrayIsOn) {
    for (const bool into_tray : {true, false}) {
        SCOPED_TRACE(into_tray ? "on" : "off");
        write_settings({{"minimize_to_tray", into_tray}});
        MainWindow& w = start_app();
        w.showMinimized();
        if (into_tray) {
            EXPECT_TRUE(wait_for([&] { return !w.isVisible(); }));
        } else {
            QTest::qWait(300);  // well past the moment it would have hidden
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.isMinimized());
        }
    }
}

// ---- the window in a process of its own ----

class ChildWindowTest : public ::testing::Test {
protected:
    // Call this before launch(), so that the program finds the file when it starts. The stream is
    // a temporary: it is flushed and closed at the end of the statement, and a later call replaces
    // the whole file.
    void write_settings(const Json& settings) {
        std::filesystem::create_directories(data_.path().toStdString() + "/MiravelPC");
        std::ofstream(data_.path().toStdString() + "/MiravelPC/config.json") << settings.dump();
    }
    QProcessEnvironment environment() const {
        return child_environment(data_.path(), AppSite::instance().base(), name_);
    }
    // The reference stays valid while windows_ grows, since the vector holds pointers; it dangles
    // once windows_ is cleared.
    ChildWindow& launch(const QProcessEnvironment& env, const QStringList& args = {}) {
        windows_.push_back(std::make_unique<ChildWindow>(MRV_WINDOW_DRIVER_PATH, env, args));
        return *windows_.back();
    }
    // The windows go before the data directory they were started with is removed.
    void TearDown() override { windows_.clear(); }

    QTemporaryDir data_;
    // One name for the whole test: a second launch from the same fixture finds the first one, and
    // a window that is still running would catch the next launch.
    const QString name_ = unique_instance_name();
    std::vector<std::unique_ptr<ChildWindow>> windows_;
};

bool testing(const ChildWindow::State& s) {
    return s.at("testing") == "1";
}
bool hidden(const ChildWindow::State& s) {
    return s.at("visible") == "0";
}
bool shown(const ChildWindow::State& s) {
    return s.at("visible") == "1";
}

TEST_F(ChildWindowTest, ClosingWithoutTheTraySettingEndsWithStatusZeroAlsoDuringATest) {
    for (const bool during_test : {false, true}) {
        SCOPED_TRACE(during_test ? "during a test" : "idle");
        write_settings({{"minimize_to_tray", false}, {"test_seconds", 30}, {"threads", 2}});
        ChildWindow& w = launch(environment());
        if (during_test) {
            ASSERT_EQ(w.send("wait_servers"), "ok");
            ASSERT_EQ(w.send("start_test"), "ok");
            ASSERT_TRUE(w.wait_state(testing));
        }
        w.send("close");
        // Waiting for the exit also clears the way for the next round, which starts with the same
        // data directory and instance name.
        EXPECT_EQ(w.exit_status(), 0);
    }
}

// ---- on an X server with a tray host ----

class TrayTest : public ChildWindowTest {
protected:
    // One desktop serves the whole suite, so icons are counted across its tests: a window left
    // running would spoil the counts of the next test.
    static void SetUpTestSuite() { desktop_ = std::make_unique<TrayDesktop>(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    // The window on the desktop, once the tray host has come up.
    ChildWindow& launch_on_desktop(const QStringList& args = {}) {
        QProcessEnvironment env = environment();
        // These two replace whatever platform the common child environment names, so that this
        // window alone goes to the X server of the tray host.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", desktop_->display());
        ChildWindow& w = launch(env, args);
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(w.wait_state([](const auto& s) { return s.at("tray") == "1"; }));
        return w;
    }
    static bool docked(int icons) {
        return wait_for_condition([&] { return desktop_->docked_icons() == icons; });
    }
    // qWaitFor keeps this process's events running while it polls, for up to ten seconds.
    static bool wait_for_condition(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, 10000);
    }

    static std::unique_ptr<TrayDesktop> desktop_;
};
std::unique_ptr<TrayDesktop> TrayTest::desktop_;

TEST_F(TrayTest, CloseHidesIntoOneIconThatOpensTheWindowAgain) {
    ChildWindow& w = launch_on_desktop();
    w.send("close");
    ASSERT_TRUE(w.wait_state(hidden));
    const auto hidden_state = w.state();
    EXPECT_EQ(hidden_state.at("icons"), "1");
    EXPECT_EQ(hidden_state.at("tooltip"), "Miravel");
    // The state above is the program's own count; this one is what the tray host really holds.
    EXPECT_TRUE(docked(1));
    EXPECT_TRUE(w.running());

    EXPECT_EQ(w.send("tray Открыть"), "ok");
    // Opening from the menu takes the icon away, unlike a second launch, which leaves it in place.
    EXPECT_TRUE(w.wait_state([](const auto& s) { return shown(s) && s.at("icons") == "0"; }));
    EXPECT_TRUE(docked(0));

    // Clicking the icon itself opens the window too.
    w.send("minimize");
    ASSERT_TRUE(w.wait_state(hidden));
    EXPECT_EQ(w.send("activate"), "ok");
    EXPECT_TRUE(w.wait_state([](const auto& s) { return shown(s) && s.at("minimized") == "0"; }));
}

TEST_F(TrayTest, HidingAgainWhileTheIconIsThereLeavesOneIcon) {
    ChildWindow& w = launch_on_desktop();
    w.send("minimize");
    ASSERT_TRUE(w.wait_state(hidden));
    ASSERT_TRUE(docked(1));

    // A second launch shows the window and leaves the icon; minimising hides it again.
    QProcess second;
    QProcessEnvironment env = environment();
    // The environment carries the first window's instance name but not the desktop's settings:
    // this launch hands over its request and ends with status 0.
    second.setProcessEnvironment(env);
    second.start(MRV_MIRAVEL_PATH);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(w.wait_state(shown));
    EXPECT_EQ(w.state().at("icons"), "1");

    w.send("minimize");
    ASSERT_TRUE(w.wait_state(hidden));
    EXPECT_EQ(w.state().at("icons"), "1");
    EXPECT_TRUE(docked(1));
}

TEST_F(TrayTest, QuickTestShowsTheWindowAndStartsAndExitEndsTheRunningTest) {
    // Thirty seconds keep the test running through the steps below. The tray setting is left out,
    // and closing still hides the window.
    write_settings({{"test_seconds", 30}, {"threads", 2}});
    ChildWindow& w = launch_on_desktop();
    ASSERT_EQ(w.send("wait_servers"), "ok");
    w.send("close");
    ASSERT_TRUE(w.wait_state(hidden));

    EXPECT_EQ(w.send("tray Быстрый тест"), "ok");
    EXPECT_TRUE(
        w.wait_state([](const auto& s) { return shown(s) && s.at("icons") == "0" && testing(s); }));

    // Hiding must not stop the measurement, so the exit from the menu comes while it is still
    // running.
    w.send("close");
    ASSERT_TRUE(w.wait_state(hidden));
    EXPECT_TRUE(testing(w.state()));
    w.send("tray Выход");
    EXPECT_EQ(w.exit_status(), 0);
    EXPECT_TRUE(docked(0));
}

TEST_F(TrayTest, SilentCheckAnnouncesTheReleaseInABalloonOnlyWhileHiddenAndNotDismissed) {
    // The driver reports text with underscores in place of spaces.
    auto banner_shown = [](const auto& s) { return s.at("banner") == "Доступна_версия_2.2.0"; };
    struct Case {
        const char* dismissed;
        bool hide;
        std::string balloon;
    };
    // The release found is 2.2.0. A visible window gets no balloon, nor does a hidden one where
    // 2.2.0 itself was dismissed; dismissing the older 2.1.9 does not silence it. The banner
    // appears in all three cases.
    for (const Case& c : {Case{"", false, ""}, Case{"2.2.0", true, ""},
                          Case{"2.1.9", true, "Доступно_обновление|Miravel_2.2.0|"}}) {
        SCOPED_TRACE(std::string("dismissed ") + c.dismissed + (c.hide ? ", hidden" : ", shown"));
        write_settings({{"dismissed_update", c.dismissed}});
        ChildWindow& w = launch_on_desktop();
        if (c.hide) {
            w.send("close");
            ASSERT_TRUE(w.wait_state(hidden));
        }
        w.send("check_silent");
        // The balloon, if any, comes with the banner.
        ASSERT_TRUE(w.wait_state(banner_shown));
        EXPECT_EQ(w.state().at("balloon"), c.balloon);
        // The next case reuses the data directory and the instance name, so this window has to be
        // gone before it launches.
        windows_.clear();
    }
}

}  // namespace
}  // namespace mrv::app::test
