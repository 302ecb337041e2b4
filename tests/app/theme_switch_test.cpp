// The live theme switch from the settings dialog: the same widgets restyled in the new colours,
// the open dialog with them, the drawn widgets repainted, the banner kept; refused during a test.
// The window follows the theme setting by whomever it is written, a worker thread too.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/settings_dialog.h"
#include "app/pages/providers_page.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "ui/gauge.h"
#include "ui/palette.h"
#include "ui/speed_graph.h"
#include "ui/toast.h"

namespace mrv::app::test {
namespace {

class ThemeSwitchTest : public AppTest {
protected:
    SettingsDialog* open_settings(MainWindow& w) {
        QTest::mouseClick(shell_part<QPushButton>(w, "settings_button"), Qt::LeftButton);
        return shown_dialog<SettingsDialog>(w);
    }
    // As the user picks a theme: the menu moves by one and reports the choice.
    static void pick_next_theme(SettingsDialog& dialog) {
        QTest::keyClick(dialog.theme_menu(), Qt::Key_Down);
        QTest::qWait(0);  // repaints run once the event loop does
    }
    // The surface the gauge and the graph are painted on, at their corner.
    static QColor surface(bool dark) { return mrv::ui::Palette::drawing(dark).surface; }
    static QColor gauge_corner(MainWindow& w) {
        return test_page(w).findChild<ui::Gauge*>()->image().pixelColor(0, 0);
    }
    static QColor graph_corner(MainWindow& w) {
        return test_page(w).findChild<ui::SpeedGraph*>()->image().pixelColor(0, 0);
    }
};

// Every colour of the dark shell table, as style sheets write it.
QStringList dark_colours() {
    const ui::Palette& d = ui::Palette::shell(true);
    QStringList names;
    for (const QColor& c :
         {d.bg, d.bg_raised, d.surface, d.surface2, d.border, d.text, d.muted, d.accent, d.accent2,
          d.success, d.purple, d.warning, d.danger, d.track, d.on_accent, d.nav})
        names << c.name();
    return names;
}

TEST_F(ThemeSwitchTest, DarkToLightRestylesTheWindowItsPagesAndItsDialogsInPlace) {
    write_settings({{"theme", "Тёмная"}});
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    QLabel& lbl_geo = part(w, "geo");
    ASSERT_TRUE(wait_for([&] { return lbl_geo.text() != "Определяем провайдера…"; }));
    EXPECT_EQ(gauge_corner(w), surface(true));
    EXPECT_EQ(graph_corner(w), surface(true));
    w.show_page(Page::Providers);
    const QPointer<QWidget> shell = shell_part(w, "shell");
    const QPointer<QWidget> providers = w.findChild<ProvidersPage*>();
    const QString geo = lbl_geo.text();

    SettingsDialog* dialog = open_settings(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->theme_menu()->currentText(), "Тёмная");
    pick_next_theme(*dialog);

    EXPECT_FALSE(w.colors().is_dark);
    EXPECT_EQ(config->get("theme"), "Светлая");
    EXPECT_EQ(shell_part(w, "shell"), shell.data());
    EXPECT_EQ(w.findChild<ProvidersPage*>(), providers.data());
    EXPECT_EQ(w.current_page(), Page::Providers);
    EXPECT_TRUE(providers->isVisibleTo(&w));
    EXPECT_EQ(lbl_geo.text(), geo);
    EXPECT_EQ(shell_part(w, "shell")->grab().toImage().pixelColor(2, 2), w.colors().bg);
    EXPECT_EQ(gauge_corner(w), surface(false));
    EXPECT_EQ(graph_corner(w), surface(false));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->grab().toImage().pixelColor(2, 2), w.colors().bg);
    // No widget of the application kept a dark colour or a token left unresolved.
    const QStringList dark = dark_colours();
    for (QWidget* widget : QApplication::allWidgets()) {
        const QString sheet = widget->styleSheet();
        EXPECT_FALSE(sheet.contains('@')) << sheet.toStdString();
        for (const QString& colour : dark)
            EXPECT_FALSE(sheet.contains(colour, Qt::CaseInsensitive))
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << ": " << sheet.toStdString();
    }
}

// Counts the application palette's changes, as the toolkit announces them to the application.
class PaletteChanges : public QObject {
public:
    PaletteChanges() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) ++count;
        return false;
    }
};

// Whoever writes the theme setting, the window follows it into the new colours, and a switch
// changes the application's palette once: straight to the new theme's, with no step between.
TEST_F(ThemeSwitchTest, EverySwitchRestylesTheWindowOnceWhoeverWritesTheSetting) {
    struct Case {
        const char* who;
        std::function<void(MainWindow&)> write;
    };
    const Case cases[] = {
        {"the settings dialog", [this](MainWindow& w) { pick_next_theme(*open_settings(w)); }},
        {"a worker thread",
         [this](MainWindow&) {
             std::thread([stored = Settings(config)]() mutable {
                 stored.set_theme(Theme::Light);
             }).join();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        write_settings({{"theme", "Тёмная"}});
        MainWindow& w = start_app();
        ASSERT_TRUE(w.colors().is_dark);
        const PaletteChanges changes;
        c.write(w);
        EXPECT_TRUE(wait_for([&] { return !w.colors().is_dark; }));
        QTest::qWait(0);
        EXPECT_EQ(config->get("theme"), "Светлая");
        EXPECT_EQ(shell_part(w, "shell")->grab().toImage().pixelColor(2, 2), w.colors().bg);
        EXPECT_EQ(gauge_corner(w), surface(false));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  ui::Palette::drawing(false).bg_raised);
        EXPECT_EQ(changes.count, 1);
    }
}

TEST_F(ThemeSwitchTest, RefusedWhileATestRuns) {
    write_settings({{"theme", "Тёмная"}, {"test_seconds", 30}, {"threads", 2}});
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    test_controller(w).start();
    ASSERT_TRUE(test_controller(w).running());
    const QPointer<QWidget> shell = shell_part(w, "shell");

    SettingsDialog* dialog = open_settings(w);
    pick_next_theme(*dialog);
    EXPECT_EQ(dialog->theme_menu()->currentText(), "Светлая");
    bool refused = false;
    for (ui::Toast* t : w.findChildren<ui::Toast*>())
        refused |=
            t->title() == "Идёт замер" && t->message() == "Смените тему после завершения теста.";
    EXPECT_TRUE(refused);
    EXPECT_EQ(shell_part(w, "shell"), shell.data());
    EXPECT_TRUE(w.colors().is_dark);
    EXPECT_EQ(config->get("theme"), "Тёмная");
    EXPECT_EQ(gauge_corner(w), surface(true));
    test_controller(w).stop();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).running(); }, 20000));
}

TEST_F(ThemeSwitchTest, KnownUpdateKeepsItsBannerThroughTheSwitch) {
    MainWindow& w = start_app();
    controller_of<UpdateController>(w).check(false);
    ASSERT_TRUE(wait_for([&] { return shell_part(w, "banner_area")->isVisible(); }));
    w.change_theme(Theme::Light);
    QTest::qWait(0);
    EXPECT_TRUE(shell_part(w, "banner_area")->isVisible());
    EXPECT_EQ(shell_part<QLabel>(w, "banner_text")->text(), "Доступна версия 2.2.0");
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
