// The window for keyboard and screen-reader users: every interactive element of the window, its
// pages and its dialogs has a name; the metric cards and the gauge say their values; the keyboard
// starts and stops a test, switches pages and closes dialogs.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/dialogs/result_dialog.h"
#include "app/dialogs/server_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/dialogs/update_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/profile_page.h"
#include "app/pages/providers_page.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"

namespace mrv::app::test {
namespace {

bool interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::PageTab:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::Link:
            return true;
        default:
            return false;
    }
}

// The interactive elements under `root` that a screen reader would find without a name.
// What a screen reader would stumble on under `root`: an interactive element without a name, a
// name with the decoration drawn beside the text, a drawn chart that says neither what it shows
// nor its value.
QStringList nameless(QAccessibleInterface* root) {
    QStringList found;
    if (root == nullptr) return found;
    const QObject* object = root->object();
    const QString what = QString("%1 (role %2)")
                             .arg(object ? object->metaObject()->className() : "?")
                             .arg(root->role());
    const QString name = root->text(QAccessible::Name);
    if (!root->state().invisible) {
        if (interactive(root->role()) && name.trimmed().isEmpty()) found << what;
        if (interactive(root->role()) && (name.contains("›") || name.contains("★")))
            found << what + ": " + name;
        const bool drawn = object && (object->inherits("mrv::ui::DrawnWidget") ||
                                      object->inherits("mrv::app::ResultsChart"));
        if (drawn && (name.isEmpty() || (root->text(QAccessible::Description).isEmpty() &&
                                         root->text(QAccessible::Value).isEmpty())))
            found << what + " says nothing of what it shows";
    }
    for (int i = 0; i < root->childCount(); ++i) found << nameless(root->child(i));
    return found;
}

// The screen reader's state of `widget`.
QAccessible::State state_of(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->state();
}

std::string nameless(QWidget* widget) {
    return nameless(QAccessible::queryAccessibleInterface(widget)).join(", ").toStdString();
}

class AccessibilityTest : public AppTest {
protected:
    // The window shown and active, so that keys reach it, with the catalogue loaded.
    MainWindow& start_active() {
        MainWindow& w = start_app();
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
        return w;
    }
};

TEST_F(AccessibilityTest, EveryInteractiveElementOfTheWindowAndItsDialogsHasAName) {
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    for (const auto& [page, name] : {std::pair{Page::Test, "test"},
                                     {Page::Providers, "providers"},
                                     {Page::History, "history"},
                                     {Page::Profile, "profile"}}) {
        w.show_page(page);
        QTest::qWait(50);
        EXPECT_EQ(nameless(&w), "") << name;
        // The navigation says which page shows.
        for (const auto& [button, shown] : {std::pair{"nav_test", Page::Test},
                                            {"nav_providers", Page::Providers},
                                            {"nav_history", Page::History},
                                            {"nav_profile", Page::Profile}}) {
            const QAccessible::State state = state_of(shell_part(w, button));
            EXPECT_TRUE(state.checkable) << button;
            EXPECT_EQ(bool(state.checked), shown == page) << name << ": " << button;
        }
    }
    // The network's two buttons are page tabs, the chosen one selected.
    w.show_page(Page::Providers);
    for (const auto& [tab, chosen] : {std::pair{"homeSegment", true}, {"mobileSegment", false}}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(shell_part(w, tab));
        EXPECT_EQ(face->role(), QAccessible::PageTab) << tab;
        EXPECT_TRUE(face->state().selectable) << tab;
        EXPECT_EQ(bool(face->state().selected), chosen) << tab;
    }
    part<QPushButton>(w, "mobileSegment").click();
    EXPECT_TRUE(state_of(shell_part(w, "mobileSegment")).selected);
    EXPECT_FALSE(state_of(shell_part(w, "homeSegment")).selected);
    w.open_settings();
    w.open_server_picker();
    auto* provider = new ProviderDialog(&w, {.id = 6, .name = "Уфанет"});
    ResultDialog* result = show_result(
        w, {.dl = 93.4, .ul = 41.0, .ping = 12.0, .jitter = 1.5, .server = "Москва"}, {});
    const std::pair<const char*, QWidget*> dialogs[] = {
        {"settings", shown_dialog<SettingsDialog>(w)}, {"server", shown_dialog<ServerDialog>(w)}};
    for (const auto& [key, dialog] : dialogs) {
        ASSERT_TRUE(dialog) << key;
        EXPECT_EQ(nameless(dialog), "") << key;
    }
    EXPECT_EQ(nameless(provider), "") << "provider";
    EXPECT_EQ(nameless(result), "") << "result";
}

TEST_F(AccessibilityTest, CardsAndTheGaugeSayTheirValues) {
    MainWindow& w = start_app();
    TestPage& page = test_page(w);
    QWidget* download = page.findChild<QWidget*>("metric_dl");
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(download)->text(QAccessible::Name),
              "Загрузка: —");
    emit test_controller(w).phase_finished({Phase::Download, 93.4});
    emit test_controller(w).ping_measured({12.0, 1.5});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(download)->text(QAccessible::Name),
              "Загрузка: 93.4 Мбит/с");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.findChild<QWidget*>("metric_ping"))
                  ->text(QAccessible::Name),
              "Ping: 12 мс");

    auto* dial = page.findChild<ui::Gauge*>();
    dial->set_value(93.4, true);
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(dial);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->text(QAccessible::Name), "Спидометр");
    ASSERT_NE(gauge->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(gauge->valueInterface()->currentValue().toDouble(), 93.4);
    EXPECT_EQ(gauge->text(QAccessible::Value), "93.4 Мбит/с");

    // The graph says what it shows: the phase and its peak so far.
    QAccessibleInterface* graph =
        QAccessible::queryAccessibleInterface(page.findChild<ui::SpeedGraph*>());
    EXPECT_EQ(graph->text(QAccessible::Name), "График скорости");
    EXPECT_EQ(graph->text(QAccessible::Description), "Замера ещё не было");
    for (const double mbps : {40.0, 93.4, 71.0})
        emit test_controller(w).ticked({.phase = Phase::Upload, .mbps = mbps});
    EXPECT_EQ(graph->text(QAccessible::Description), "Отдача, пик 93.4 Мбит/с");
    // The server pill reads the server's name, not the arrow beside it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.findChild<QWidget*>("server_pill"))
                  ->text(QAccessible::Name),
              "Оптимальный сервер");
}

QRect in_window(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

// Whether `next` may follow `previous` when reading top to bottom, each row left to right.
bool reads_after(const QRect& previous, const QRect& next) {
    if (next.bottom() < previous.top()) return false;  // a row above
    const bool same_row = next.top() <= previous.bottom() && previous.top() <= next.bottom();
    return !(same_row && next.right() < previous.left());
}

// What the user sees of the focus: the ring's widget, when it shows around `focused`.
QWidget* ring_around(QWidget* focused) {
    for (QWidget* ring : focused->window()->findChildren<QWidget*>("focus_ring"))
        if (ring->isVisible() && in_window(ring).contains(in_window(focused))) return ring;
    return nullptr;
}

TEST_F(AccessibilityTest, TheKeyboardStartsStopsSwitchesPagesAndClosesDialogs) {
    write_settings({{"test_seconds", 30}, {"threads", 2}});
    MainWindow& w = start_active();
    // Each page takes the focus to its first control: never a scroll area, the page itself or the
    // navigation left behind.
    for (const auto& [key, page, root] :
         {std::tuple<Qt::Key, Page, QWidget*>{Qt::Key_2, Page::Providers,
                                              &part_of<ProvidersPage>(w)},
          {Qt::Key_3, Page::History, &part_of<HistoryPage>(w)},
          {Qt::Key_4, Page::Profile, &part_of<ProfilePage>(w)},
          {Qt::Key_1, Page::Test, &test_page(w)}}) {
        QTest::keyClick(&w, key, Qt::ControlModifier);
        EXPECT_EQ(w.current_page(), page);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(root->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(focused), nullptr);
        EXPECT_NE(ring_around(focused), nullptr) << focused->metaObject()->className();
    }
    QPushButton* start = find_button(&test_page(w), "НАЧАТЬ ТЕСТ");
    EXPECT_EQ(QApplication::focusWidget(), start);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(test_controller(w).running());
    // The stop button is the next step, and it has the focus.
    EXPECT_EQ(QApplication::focusWidget(), find_button(&test_page(w), "Остановить"));
    // Escape stops the test wherever the focus is.
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).running(); }, 20000));
    ASSERT_TRUE(wait_for([&] { return start->isEnabled(); }));
    QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
    // The stop button went with the test, though the test ended while another page showed.
    EXPECT_EQ(QApplication::focusWidget(), start);
    EXPECT_FALSE(find_button(&test_page(w), "Остановить"));

    w.open_settings();
    QWidget* settings = shown_dialog<SettingsDialog>(w);
    ASSERT_TRUE(settings && settings->isVisible());
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return !shown_dialog<SettingsDialog>(w); }));
}

// Started and stopped with the keyboard, the focus stays on the test's buttons.
TEST_F(AccessibilityTest, TheFocusFollowsATestFromStartToStopAndBack) {
    write_settings({{"test_seconds", 30}, {"threads", 2}});
    MainWindow& w = start_active();
    QPushButton* start = find_button(&test_page(w), "НАЧАТЬ ТЕСТ");
    ASSERT_NE(start, nullptr);
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(test_controller(w).running());
    QPushButton* stop = find_button(&test_page(w), "Остановить");
    ASSERT_EQ(QApplication::focusWidget(), stop);
    EXPECT_NE(ring_around(stop), nullptr);
    save_screenshot(&w, "test-focus-stop");
    QTest::keyClick(stop, Qt::Key_Return);
    ASSERT_TRUE(wait_for([&] { return start->isEnabled(); }, 20000));
    EXPECT_EQ(QApplication::focusWidget(), start);
    EXPECT_NE(ring_around(start), nullptr);

    // With the mouse the focus moves the same way, but no ring shows anywhere.
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(test_controller(w).running());
    EXPECT_EQ(QApplication::focusWidget(), stop);
    for (QWidget* ring : w.findChildren<QWidget*>("focus_ring")) EXPECT_FALSE(ring->isVisible());
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return start->isEnabled(); }, 20000));
    for (QWidget* ring : w.findChildren<QWidget*>("focus_ring")) EXPECT_FALSE(ring->isVisible());
}

// Enter presses the focused button on every page, as Space does.
TEST_F(AccessibilityTest, EnterPressesTheFocusedButton) {
    MainWindow& w = start_active();
    struct Case {
        const char* name;
        std::function<QWidget*()> button;  // focused, then pressed with Enter
        std::function<bool()> pressed;
    };
    const Case cases[] = {
        {"navigation", [&] { return shell_part(w, "nav_providers"); },
         [&] { return w.current_page() == Page::Providers; }},
        {"register",
         [&] {
             open_page(&w, "Профиль");
             find_button(&part_of<ProfilePage>(w), "Регистрация")->click();
             return find_button(&part_of<ProfilePage>(w), "Зарегистрироваться");
         },
         [&] {
             return text_of(&part_of<ProfilePage>(w), "auth_message") ==
                    "Подтвердите согласие с условиями";
         }},
        {"start",
         [&] {
             open_page(&w, "Тест");
             return find_button(&test_page(w), "НАЧАТЬ ТЕСТ");
         },
         [&] { return test_controller(w).running(); }},
        {"stop", [&] { return find_button(&test_page(w), "Остановить"); },
         [&] { return !test_controller(w).running(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* button = c.button();
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_TRUE(wait_for(c.pressed, 20000));
    }
}

// A keyboard user reaches the providers' rows and opens a provider's card with Enter.
TEST_F(AccessibilityTest, ProviderRowsTakeTheFocusAndOpenWithEnter) {
    MainWindow& w = start_active();
    QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return w.findChild<QWidget*>("providerRow") != nullptr; }));
    QWidget* row = w.findChild<QWidget*>("providerRow");
    EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
    for (int i = 0; i < 10 && QApplication::focusWidget() != row; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    EXPECT_NE(ring_around(row), nullptr);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name).isEmpty());
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return shown_dialog<ProviderDialog>(w) != nullptr; }));
}

// The widgets of `dialog` that Tab should reach: shown, enabled, taking the focus by Tab.
std::set<QWidget*> tab_stops(QWidget* dialog) {
    std::set<QWidget*> stops;
    for (QWidget* widget : dialog->findChildren<QWidget*>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            stops.insert(widget);
    return stops;
}

// The colour of the ring's stroke in the middle of its left edge, as the window paints it.
QColor ring_colour(QWidget* ring) {
    const QRect box = in_window(ring);
    const QImage shot = ring->window()->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    return shot.pixelColor(QPointF((box.left() + 1) * ratio, box.center().y() * ratio).toPoint());
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Tabs once round `dialog`: each control once, in reading order, each with the ring in the theme's
// accent around it; then Escape closes the dialog. `screenshot` names a picture of the dialog
// with its second control focused.
void check_keyboard_round(const std::string& name, QWidget* dialog,
                          const QString& screenshot = {}) {
    SCOPED_TRACE(name);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    QTest::qWait(200);
    const std::set<QWidget*> stops = tab_stops(dialog);
    ASSERT_FALSE(stops.empty());
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i <= stops.size() + 1; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (!visited.empty() && focused == visited.front()) break;
        visited.push_back(focused);
        QWidget* ring = ring_around(focused);
        ASSERT_NE(ring, nullptr) << focused->objectName().toStdString();
        EXPECT_LT(distance(ring_colour(ring), ui::shell_theme().shell().accent), 60)
            << focused->objectName().toStdString();
        if (visited.size() == 2 && !screenshot.isEmpty()) save_screenshot(dialog, screenshot);
    }
    EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end()), stops);
    EXPECT_EQ(visited.size(), stops.size()) << "a control reached twice in one round";
    // Round the cycle, one step only goes back up: from the last control to the first.
    int steps_back = 0;
    for (std::size_t i = 0; i < visited.size(); ++i)
        steps_back +=
            !reads_after(in_window(visited[i]), in_window(visited[(i + 1) % visited.size()]));
    EXPECT_EQ(steps_back, visited.size() > 1 ? 1 : 0);

    QPointer<QWidget> open(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000));
}

TEST_F(AccessibilityTest, EveryDialogTabsInReadingOrderShowsTheFocusAndClosesWithEscape) {
    MainWindow& w = start_app();
    w.show();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    for (const Theme theme : {Theme::Dark, Theme::Light}) {
        SCOPED_TRACE(theme == Theme::Dark ? "dark" : "light");
        w.change_theme(theme);
        w.open_settings();
        check_keyboard_round("settings", shown_dialog<SettingsDialog>(w),
                             theme == Theme::Dark ? "settings-focus-dark" : "settings-focus-light");
        w.open_server_picker();
        check_keyboard_round("server", shown_dialog<ServerDialog>(w),
                             theme == Theme::Dark ? "server-focus-dark" : "server-focus-light");
        check_keyboard_round("provider", new ProviderDialog(&w, {.id = 6, .name = "Уфанет"}));
        check_keyboard_round(
            "result",
            show_result(
                w, {.dl = 93.4, .ul = 41.0, .ping = 12.0, .jitter = 1.5, .server = "Москва"}, {}));
        part_of<UpdateController>(w).open();
        ASSERT_TRUE(wait_for([&] { return shown_dialog<UpdateDialog>(w) != nullptr; }));
        check_keyboard_round("update", shown_dialog<UpdateDialog>(w));
    }
}

TEST_F(AccessibilityTest, AClickHidesTheFocusRingAndTheKeyboardBringsItBack) {
    MainWindow& w = start_app();
    w.show();
    w.open_settings();
    QWidget* settings = shown_dialog<SettingsDialog>(w);
    QTest::qWait(200);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(ring_around(QApplication::focusWidget()), nullptr);
    auto* close = settings->findChild<QPushButton*>("close");
    ASSERT_NE(close, nullptr);
    QTest::mousePress(close, Qt::LeftButton);
    EXPECT_EQ(ring_around(close), nullptr);
    QTest::mouseRelease(close, Qt::LeftButton);
}

}  // namespace
}  // namespace mrv::app::test
