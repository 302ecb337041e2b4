// The window for keyboard and screen-reader users: every interactive element of the window, its
// pages and its dialogs has a name; the metric cards and the gauge say their values; the keyboard
// starts and stops a test, switches pages and closes dialogs.
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include "app/provider_dialog.h"
#include "app/result_dialog.h"
#include "app/settings_dialog.h"
#include "app/test_controller.h"
#include "app/test_page.h"
#include "app_site.h"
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
    ASSERT_TRUE(wait_for([&] { return !w.servers.empty(); }));
    for (const char* page : {"test", "providers", "history", "profile"}) {
        w.show_page(page);
        QTest::qWait(50);
        EXPECT_EQ(nameless(&w), "") << page;
    }
    w.open_settings();
    w.open_server_picker();
    auto* provider = new ProviderDialog(&w, {{"id", 6}, {"name", "Уфанет"}});
    ResultDialog* result = w.make_result_dialog(
        {{"dl", 93.4}, {"ul", 41.0}, {"ping", 12.0}, {"jitter", 1.5}, {"server", "Москва"}},
        Json::object());
    for (const auto& [key, dialog] : w.dialogs()) {
        ASSERT_TRUE(dialog) << key;
        EXPECT_EQ(nameless(dialog.data()), "") << key;
    }
    EXPECT_EQ(nameless(provider), "") << "provider";
    EXPECT_EQ(nameless(result), "") << "result";
}

TEST_F(AccessibilityTest, CardsAndTheGaugeSayTheirValues) {
    MainWindow& w = start_app();
    TestPage& page = *w.test_page;
    QWidget* download = page.findChild<QWidget*>("metric_dl");
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(download)->text(QAccessible::Name),
              "Загрузка: —");
    page.set_metric("dl", "93.4");
    page.set_metric("ping", "12");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(download)->text(QAccessible::Name),
              "Загрузка: 93.4 Мбит/с");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.findChild<QWidget*>("metric_ping"))
                  ->text(QAccessible::Name),
              "Ping: 12 мс");

    page.gauge->set_value(93.4, true);
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(page.gauge);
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
    ASSERT_TRUE(wait_for([&] { return !w.servers.empty(); }));
    for (const auto& [key, page] : {std::pair{Qt::Key_2, "providers"},
                                    {Qt::Key_3, "history"},
                                    {Qt::Key_4, "profile"},
                                    {Qt::Key_1, "test"}}) {
        QTest::keyClick(&w, key, Qt::ControlModifier);
        EXPECT_EQ(w.current_page, page);
    }
    EXPECT_TRUE(w.test_page->hasFocus());
    QTest::keyClick(w.test_page, Qt::Key_Return);
    EXPECT_TRUE(w.tests->running());
    QTest::keyClick(w.test_page, Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !w.tests->running(); }, 20000));

    w.open_settings();
    QWidget* settings = w.dialogs().at("settings");
    ASSERT_TRUE(settings->isVisible());
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(wait_for(
        [&] { return !w.dialogs().at("settings") || !w.dialogs().at("settings")->isVisible(); }));
}

}  // namespace
}  // namespace mrv::app::test
