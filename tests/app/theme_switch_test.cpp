// The live theme switch from the settings dialog: a rebuilt shell in the new colours, the same
// page loaded again, the drawn widgets repainted, the banner kept; refused during a test.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/settings_dialog.h"
#include "app/test_controller.h"
#include "app/test_page.h"
#include "app/toast.h"
#include "app/update_controller.h"
#include "app_site.h"
#include "ui/gauge.h"
#include "ui/palette.h"
#include "ui/speed_graph.h"

namespace mrv::app::test {
namespace {

const char* PROVIDERS = "GET /api/mobile/providers/top";

class ThemeSwitchTest : public AppTest {
protected:
    SettingsDialog* open_settings(MainWindow& w) {
        QTest::mouseClick(w.btn_theme, Qt::LeftButton);
        return qobject_cast<SettingsDialog*>(w.dialogs().at("settings").data());
    }
    // As the user picks a theme: the menu moves by one and reports the choice.
    static void pick_next_theme(SettingsDialog& dialog) {
        QTest::keyClick(dialog.theme_menu(), Qt::Key_Down);
        QTest::qWait(0);  // the new shell shows itself once the event loop runs
    }
    // The surface the gauge and the graph are painted on, at their corner.
    static QColor surface(bool dark) { return mrv::ui::Palette::drawing(dark).surface; }
    static QColor gauge_corner(MainWindow& w) {
        return w.test_page->gauge->image().pixelColor(0, 0);
    }
    static QColor graph_corner(MainWindow& w) {
        return w.test_page->graph->image().pixelColor(0, 0);
    }
};

TEST_F(ThemeSwitchTest, DarkToLightRebuildsReloadsTheProvidersPageAndRepaintsTheGauge) {
    write_settings({{"theme", "Тёмная"}});
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !w.servers.empty(); }));
    EXPECT_EQ(gauge_corner(w), surface(true));
    EXPECT_EQ(graph_corner(w), surface(true));
    const int before = AppSite::instance().requests(PROVIDERS);
    w.show_page("providers");
    ASSERT_TRUE(wait_for([&] { return AppSite::instance().requests(PROVIDERS) > before; }));
    const int loads = AppSite::instance().requests(PROVIDERS);
    const QPointer<QWidget> old_shell = w.shell;

    SettingsDialog* dialog = open_settings(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->theme_menu()->currentText(), "Тёмная");
    pick_next_theme(*dialog);

    EXPECT_TRUE(old_shell.isNull());
    EXPECT_FALSE(w.colors().is_dark);
    EXPECT_EQ(w.cfg->get("theme"), "Светлая");
    EXPECT_EQ(w.current_page, "providers");
    EXPECT_TRUE(w.pages.at("providers")->isVisibleTo(&w));
    EXPECT_FALSE(w.pages.at("test")->isVisibleTo(&w));
    EXPECT_TRUE(wait_for([&] { return AppSite::instance().requests(PROVIDERS) > loads; }));
    EXPECT_EQ(w.shell->grab().toImage().pixelColor(2, 2), w.colors().bg);
    EXPECT_EQ(gauge_corner(w), surface(false));
    EXPECT_EQ(graph_corner(w), surface(false));
    // The dialog stays open in the colours it was opened with.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ThemeSwitchTest, RefusedWhileATestRuns) {
    write_settings({{"theme", "Тёмная"}, {"test_seconds", 30}, {"threads", 2}});
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !w.servers.empty(); }));
    w.start_test();
    ASSERT_TRUE(w.tests->running());
    const QPointer<QWidget> shell = w.shell;

    SettingsDialog* dialog = open_settings(w);
    pick_next_theme(*dialog);
    EXPECT_EQ(dialog->theme_menu()->currentText(), "Светлая");
    bool refused = false;
    for (Toast* t : w.findChildren<Toast*>())
        refused |=
            t->title() == "Идёт замер" && t->message() == "Смените тему после завершения теста.";
    EXPECT_TRUE(refused);
    EXPECT_EQ(w.shell, shell.data());
    EXPECT_TRUE(w.colors().is_dark);
    EXPECT_EQ(w.cfg->get("theme"), "Тёмная");
    EXPECT_EQ(gauge_corner(w), surface(true));
    w.cancel_test();
    ASSERT_TRUE(wait_for([&] { return !w.tests->running(); }, 20000));
}

TEST_F(ThemeSwitchTest, KnownUpdateKeepsItsBannerThroughTheRebuild) {
    MainWindow& w = start_app();
    w.updates->check(false);
    ASSERT_TRUE(wait_for([&] { return w.banner->isVisible(); }));
    w.change_theme(Theme::Light);
    QTest::qWait(0);
    EXPECT_TRUE(w.banner->isVisible());
    EXPECT_EQ(w.banner_label->text(), "Доступна версия 2.2.0");
}

TEST_F(ThemeSwitchTest, MenuShowsTheStoredChoice) {
    struct Case {
        Json settings;
        QString shown;
    };
    for (const Case& c : {Case{Json::object(), "Тёмная"}, Case{{{"theme", ""}}, "Авто"},
                          Case{{{"theme", "Светлая"}}, "Светлая"}}) {
        SCOPED_TRACE(c.settings.dump());
        write_settings(c.settings);
        MainWindow& w = start_app();
        EXPECT_EQ(open_settings(w)->theme_menu()->currentText(), c.shown);
    }
}

}  // namespace
}  // namespace mrv::app::test
