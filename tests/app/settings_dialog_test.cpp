// The settings dialog: each control stores its setting at once; start at log-on writes and
// removes the desktop's autostart entry, whose command line starts the program hidden.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/dialogs/settings_dialog.h"
#include "app/dialogs/update_dialog.h"
#include "app_site.h"
#include "child_window.h"
#include "common/test_env.h"
#include "engine/run_plan.h"
#include "page_probe.h"
#include "platform/autostart.h"
#include "platform/network_interfaces.h"
#include "platform/process.h"
#include "site/connection_text.h"
#include "ui/switch_button.h"
#include "ui/toast.h"

namespace mrv::app::test {
namespace {

namespace fs = std::filesystem;

// The Exec line of a desktop entry as the session's launcher reads it: the value's escapes first,
// then the quoting of its arguments, then "%%".
QStringList exec_arguments(const std::string& value) {
    // First pass undoes the escapes of the entry's value, so the quoting below works on plain
    // text. A backslash inside a quoted argument crosses both passes: four in the file become two
    // here and one in the argument.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it stands; the
        // bounds check also keeps the read of the next character inside the string.
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const char next = value[++i];
        // Beyond s, n and t, the escaped character stands for itself, which is how a doubled
        // backslash becomes one.
        unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    QStringList args;
    std::string current;
    // `any` remembers that a quote was seen, so "" still counts as an argument although `current`
    // is empty.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Must be tested before the quote branch: an escaped quote inside quotes is text and must
        // not end the quoted part.
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // A space outside quotes ends an argument; with nothing collected, as between two
            // spaces in a row, no empty argument is added.
            if (any || !current.empty()) args << QString::fromStdString(current);
            current.clear();
            any = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            // Only a doubled percent sign is folded, inside quotes too. A single one falls through
            // to the last branch and stays in the argument.
            current += unescaped[++i];
        } else {
            current += c;
        }
    }
    // The last argument has no space after it, so it is added here. A quote left open is not
    // reported: what was collected still becomes an argument.
    if (any || !current.empty()) args << QString::fromStdString(current);
    return args;
}

// A home and configuration folder of its own for the scope.
struct AutostartEnv {
    // Declared first because both overrides below take their values from its path. Members are
    // destroyed in reverse order, so the overrides end before the folder does.
    mrv::test::TempDir home;
    mrv::test::ScopedEnv home_env{"HOME", home.path().string()};
    mrv::test::ScopedEnv config_env{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    fs::path entry() const { return home.path() / "config/autostart/MiravelPC.desktop"; }
    QStringList entry_command() const {
        std::ifstream in(entry());
        // A missing entry leaves the stream failed, so the loop never runs and the caller gets an
        // empty list, the same as for an entry with no Exec line.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Exec=", 0) == 0) return exec_arguments(line.substr(5));
        return {};
    }
};

// The bases are built before a test's body runs, so by the time a test calls start_app() or
// set_autostart() the environment already points into the temporary folder and the user's own
// autostart folder is left alone.
class SettingsDialogTest : public AppTest, protected AutostartEnv {
protected:
    SettingsDialog* open_settings(MainWindow& w) {
        QTest::qWait(0);  // a dialog that closed itself is gone, as between two clicks of a user
        // Goes through the window's own button rather than building the dialog, so a call while
        // one is open returns that same dialog.
        QTest::mouseClick(shell_part<QPushButton>(w, "settings_button"), Qt::LeftButton);
        return shown_dialog<SettingsDialog>(w);
    }
};

TEST_F(SettingsDialogTest, AutostartSwitchWritesAndRemovesTheEntryForThisProgram) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(open_settings(w), dialog) << "asking again raises the open one";
    EXPECT_FALSE(dialog->autostart_switch()->isChecked());

    QTest::mouseClick(dialog->autostart_switch(), Qt::LeftButton);
    EXPECT_EQ(config->get("autostart"), true);
    ASSERT_TRUE(fs::exists(entry()));
    const QStringList command = entry_command();
    // Comparing whole lists checks both that the program's path stayed one argument and that
    // nothing but the flag follows it.
    EXPECT_EQ(command, QStringList({QString::fromStdString(mrv::current_executable().string()),
                                    "--minimized"}));

    QTest::mouseClick(dialog->autostart_switch(), Qt::LeftButton);
    EXPECT_EQ(config->get("autostart"), false);
    EXPECT_FALSE(fs::exists(entry()));
    // The second click has already removed the entry, so this call meets a missing file and must
    // still report success.
    EXPECT_TRUE(set_autostart(false)) << "removing what is not there is no failure";
}

// Needs no window, so it uses a plain TEST and holds the environment as a local; `env` has to
// outlive each set_autostart() call and the reading of its entry.
TEST(AutostartEntryTest, CommandKeepsAnyProgramPathOneArgument) {
    AutostartEnv env;
    // The last path puts a quote, dollar sign, backtick, backslash, percent signs and a space into
    // one name, so escaping, quoting and their order are tested together by reading the entry
    // back.
    for (const std::string path : {"/opt/Miravel/miravel", "/home/u/Мои программы/miravel",
                                   "/tmp/a\"b$c`d\\e%f %u/miravel"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(set_autostart(true, path));
        EXPECT_EQ(env.entry_command(), QStringList({QString::fromStdString(path), "--minimized"}));
    }
    // A path with a line break must be refused, not written: the entry is read line by line, and
    // the command would be cut in two.
    EXPECT_FALSE(set_autostart(true, "/tmp/line\nbreak/miravel"));
}

TEST_F(SettingsDialogTest, EntryCommandStartsTheProgramHiddenInTheTray) {
    ASSERT_TRUE(set_autostart(true, MRV_WINDOW_DRIVER_PATH));
    const QStringList command = entry_command();
    // Asserted, not just expected, because command[0] is used below and an unreadable entry gives
    // an empty list.
    ASSERT_EQ(command.size(), 2);
    // Declared before the child window so that the folder is removed only after the child object
    // is gone.
    QTemporaryDir data;
    ChildWindow w(
        command[0],
        child_environment(data.path(), AppSite::instance().base(), unique_instance_name()),
        command.mid(1));
    EXPECT_TRUE(w.wait_state([](const auto& s) { return s.at("visible") == "0"; }));
}

TEST_F(SettingsDialogTest, TextsNameTheSystemThisBuildRunsOn) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    EXPECT_EQ(dialog->autostart_switch()->text().toStdString(), "Запускать при входе в систему");
    QStringList texts;
    // Gathers the text of every label and button, so a wrong system name is found wherever in the
    // dialog it stands.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text();
    EXPECT_FALSE(texts.filter("Miravel для Linux — независимый замер").isEmpty());
    EXPECT_TRUE(texts.filter("Windows").isEmpty()) << texts.join(" | ").toStdString();
}

// The protocol row offers the three families; a choice is stored at once and holds for the
// engine's next run.
TEST_F(SettingsDialogTest, ProtocolMenuStoresTheAddressFamily) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    QComboBox* menu = dialog->family_menu();
    QStringList items;
    for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
    EXPECT_EQ(items, QStringList({"Авто", "IPv4", "IPv6"}));
    EXPECT_EQ(menu->currentText(), "Авто");
    // Every row of the dialog still fits above its bottom edge.
    const auto* close_button = dialog->findChild<QPushButton*>("close");
    EXPECT_LE(close_button->geometry().bottom(), dialog->height() - 20);

    // Qt emits activated only when the user picks an item, not for setCurrentIndex(), so the test
    // has to emit it to act as a user's choice.
    menu->setCurrentIndex(2);
    emit menu->activated(2);
    EXPECT_EQ(config->get("ip_family"), "ipv6");
    // A fresh Settings over the same config shows that the choice reached the store and not just
    // the menu.
    EXPECT_EQ(plan_run(Settings(config)).family, IpFamily::V6);
    dialog->close();
    EXPECT_EQ(open_settings(w)->family_menu()->currentText(), "IPv6");
}

// The interface row offers "Авто" and each interface that is up, loopback aside, by its name and
// address; a choice is stored at once and holds for the next run. A stored interface the system
// no longer lists is shown as gone and stays chosen.
TEST_F(SettingsDialogTest, InterfaceMenuOffersTheInterfacesThatAreUp) {
    const auto listed = list_network_interfaces();
    ASSERT_TRUE(listed);
    // Built in the order the system lists the interfaces; the menu is compared item by item, so
    // order counts as well as content.
    QStringList expected{"Авто"};
    for (const NetworkInterface& i : *listed)
        if (i.up && i.kind != InterfaceKind::Loopback)
            expected << QString::fromStdString(interface_choice_text(i));
    const struct {
        const char* label;
        Json stored;
        QStringList items;
        QString current;
    } cases[] = {
        {"auto", "auto", expected, "Авто"},
        {"a gone interface", "mrvgone0", expected + QStringList{"mrvgone0 — нет в системе"},
         "mrvgone0 — нет в системе"},
    };
    MainWindow& w = start_app();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Stored before the dialog opens, and the dialog is closed at the end of each pass, so
        // each case is read by a newly opened one.
        config->set("interface", c.stored);
        SettingsDialog* dialog = open_settings(w);
        QComboBox* menu = dialog->interface_menu();
        QStringList items;
        for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(menu->currentText(), c.current);
        const auto* close_button = dialog->findChild<QPushButton*>("close");
        EXPECT_LE(close_button->geometry().bottom(), dialog->height() - 20);
        dialog->close();
    }

    // The last real interface is chosen, then auto again.
    SettingsDialog* dialog = open_settings(w);
    QComboBox* menu = dialog->interface_menu();
    if (expected.size() > 1) {
        // The last case left "mrvgone0" stored, so the menu has one more row after the real ones.
        // With "Авто" and one interface, expected.size() is 2 and `last` is 1, while row 2 is the
        // gone interface; menu->count() - 1 would pick that one.
        const int last = static_cast<int>(expected.size()) - 1;
        menu->setCurrentIndex(last);
        emit menu->activated(last);
        // The row's text is made for reading; the value that gets stored is the name kept in the
        // item's data.
        const std::string name = menu->itemData(last).toString().toStdString();
        EXPECT_EQ(config->get("interface"), name);
        EXPECT_EQ(plan_run(Settings(config)).net_interface, name);
    }
    menu->setCurrentIndex(0);
    emit menu->activated(0);
    EXPECT_EQ(config->get("interface"), "auto");
    // "auto" is a stored word, not an interface name: in the plan it has to become no interface at
    // all.
    EXPECT_EQ(plan_run(Settings(config)).net_interface, std::nullopt);
}

// The fallback box is off by default and stores its setting at once; only a stored interface
// falls back, never one a caller names.
TEST_F(SettingsDialogTest, FallbackBoxStoresItsSetting) {
    MainWindow& w = start_app();
    config->set("interface", "mrvgone0");
    SettingsDialog* dialog = open_settings(w);
    QCheckBox* box = dialog->fallback_box();
    EXPECT_EQ(box->text(), "Если интерфейса нет, измерять через любой");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(config->get("interface_fallback"), false);
    EXPECT_FALSE(plan_run(Settings(config)).interface_fallback);

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(config->get("interface_fallback"), true);
    EXPECT_TRUE(plan_run(Settings(config)).interface_fallback);
    // The setting is still on here; naming an interface in the call is what turns the fallback off
    // for this plan.
    EXPECT_FALSE(plan_run(Settings(config), {.net_interface = "eth0"}).interface_fallback);
    dialog->close();
    EXPECT_TRUE(open_settings(w)->fallback_box()->isChecked());
}

TEST_F(SettingsDialogTest, ScreenshotsWithTheInterfaceRowInBothThemes) {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    for (const char* theme : {"Тёмная", "Светлая"}) {
        write_settings({{"theme", theme}, {"interface", "mrvgone0"}});
        MainWindow& w = start_app();
        SettingsDialog* dialog = open_settings(w);
        save_screenshot(dialog, QString("settings-%1-x%2")
                                    .arg(w.colors().is_dark ? "dark" : "light")
                                    .arg(factor.isEmpty() ? "1" : factor));
        // Ends this window before the next pass writes its theme, so that each theme is read by a
        // fresh start.
        app.reset();
    }
}

TEST_F(SettingsDialogTest, TraySwitchStoresItsSettingAtOnce) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    EXPECT_TRUE(dialog->tray_switch()->isChecked());
    QTest::mouseClick(dialog->tray_switch(), Qt::LeftButton);
    EXPECT_EQ(config->get("minimize_to_tray"), false);
    dialog->close();
    EXPECT_FALSE(open_settings(w)->tray_switch()->isChecked());
}

// Settings written elsewhere while the dialog is open, here by a worker thread, show in its
// controls; showing them is no choice of the user's, so nothing is stored or set up for it.
TEST_F(SettingsDialogTest, ControlsFollowTheirSettingsWhileOpen) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    // The Settings object is made on this thread and moved into the worker's lambda; `mutable`
    // lets the setters change that captured object. After join() all six writes are done, but the
    // dialog may not have shown them yet.
    std::thread([stored = Settings(config)]() mutable {
        stored.set_autostart(true);
        stored.set_minimize_to_tray(false);
        stored.set_ip_family(IpFamily::V4);
        stored.set_network_interface("mrvgone1");
        stored.set_interface_fallback(true);
        stored.set_theme(Theme::Light);
    }).join();
    // The theme is written last, so its arrival is taken as the sign that the earlier five have
    // been shown; the checks below therefore do not wait.
    EXPECT_TRUE(wait_for([&] { return dialog->theme_menu()->currentText() == "Светлая"; }));
    EXPECT_TRUE(dialog->autostart_switch()->isChecked());
    EXPECT_FALSE(dialog->tray_switch()->isChecked());
    EXPECT_EQ(dialog->family_menu()->currentText(), "IPv4");
    EXPECT_EQ(dialog->interface_menu()->currentText(), "mrvgone1 — нет в системе");
    EXPECT_TRUE(dialog->fallback_box()->isChecked());
    EXPECT_FALSE(fs::exists(entry())) << "the autostart entry is the switch's, not the setting's";
    // Still the worker's values: a control that stored its state while being updated could have
    // overwritten them.
    EXPECT_EQ(config->get("autostart"), true);
    EXPECT_EQ(config->get("minimize_to_tray"), false);
}

TEST_F(SettingsDialogTest, CheckForUpdatesClosesTheDialogAndChecksByHand) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    QTest::mouseClick(dialog->findChild<QPushButton*>("check_updates"), Qt::LeftButton);
    // One turn of the event loop lets the closed dialog go away before it is looked up.
    QTest::qWait(0);
    EXPECT_EQ(dialog_of<SettingsDialog>(w), nullptr);
    bool asked = false;
    // Several toasts may be up at once, so one with this title is enough.
    for (ui::Toast* t : w.findChildren<ui::Toast*>()) asked |= t->title() == "Проверка обновлений";
    EXPECT_TRUE(asked);
    // The site has a newer release: a manual check opens its dialog.
    EXPECT_TRUE(wait_for([&] { return !w.findChildren<UpdateDialog*>().isEmpty(); }));
}

TEST_F(SettingsDialogTest, LinksOpenTheSitesTermsAndPrivacyPages) {
    MainWindow& w = start_app();
    SettingsDialog* dialog = open_settings(w);
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Условия" || b->text() == "Конфиденциальность") b->click();
    // The expected list below is ordered, so the terms button has to be found, and clicked, before
    // the privacy one.
    const std::string base = AppSite::instance().base();
    EXPECT_EQ(answers.opened,
              std::vector<std::string>({base + "/terms-of-use/", base + "/privacy-policy/"}));
}

}  // namespace
}  // namespace mrv::app::test
