// The window for keyboard and screen-reader users: every interactive element of the window, its
// pages and its dialogs has a name; the metric cards and the gauge say their values; the keyboard
// starts and stops a test, switches pages and closes dialogs.
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/dialogs/result_dialog.h"
#include "app/dialogs/server_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/dialogs/update_dialog.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "ui/gauge.h"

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
QStringList nameless(QAccessibleInterface* root) {
    QStringList found;
    if (root == nullptr) return found;
    if (interactive(root->role()) && !root->state().invisible &&
        root->text(QAccessible::Name).trimmed().isEmpty())
        found << QString("%1 (role %2)")
                     .arg(root->object() ? root->object()->metaObject()->className() : "?")
                     .arg(root->role());
    for (int i = 0; i < root->childCount(); ++i) found << nameless(root->child(i));
    return found;
}

std::string nameless(QWidget* widget) {
    return nameless(QAccessible::queryAccessibleInterface(widget)).join(", ").toStdString();
}

class AccessibilityTest : public AppTest {};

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
    }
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
}

TEST_F(AccessibilityTest, TheKeyboardStartsStopsSwitchesPagesAndClosesDialogs) {
    write_settings({{"test_seconds", 30}, {"threads", 2}});
    MainWindow& w = start_app();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    for (const auto& [key, page] : {std::pair{Qt::Key_2, Page::Providers},
                                    {Qt::Key_3, Page::History},
                                    {Qt::Key_4, Page::Profile},
                                    {Qt::Key_1, Page::Test}}) {
        QTest::keyClick(&w, key, Qt::ControlModifier);
        EXPECT_EQ(w.current_page(), page);
    }
    EXPECT_TRUE(test_page(w).hasFocus());
    QTest::keyClick(&test_page(w), Qt::Key_Return);
    EXPECT_TRUE(test_controller(w).running());
    QTest::keyClick(&test_page(w), Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).running(); }, 20000));

    w.open_settings();
    QWidget* settings = shown_dialog<SettingsDialog>(w);
    ASSERT_TRUE(settings && settings->isVisible());
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return !shown_dialog<SettingsDialog>(w); }));
}

// The widgets of `dialog` that Tab should reach: shown, enabled, taking the focus by Tab.
std::set<QWidget*> tab_stops(QWidget* dialog) {
    std::set<QWidget*> stops;
    for (QWidget* widget : dialog->findChildren<QWidget*>())
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            stops.insert(widget);
    return stops;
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
        check_keyboard_round("server", shown_dialog<ServerDialog>(w));
        check_keyboard_round("provider", new ProviderDialog(&w, {.id = 6, .name = "Уфанет"}));
        check_keyboard_round(
            "result",
            show_result(
                w, {.dl = 93.4, .ul = 41.0, .ping = 12.0, .jitter = 1.5, .server = "Москва"}, {}));
        controller_of<UpdateController>(w).open();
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
