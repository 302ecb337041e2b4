// The window as it starts and as the UI queue drives it, against the dev site.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/controllers/test_controller.h"
#include "app/dialogs/server_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "engine/speed_test_engine.h"
#include "page_probe.h"
#include "site/measurement_body.h"
#include "ui/dialog_slot.h"
#include "ui/gauge.h"
#include "ui/toast.h"

namespace mrv::app::test {
namespace {

QList<ui::Toast*> toasts(QWidget* window) {
    return window->findChildren<ui::Toast*>();
}

bool has_toast(QWidget* window, const QString& title) {
    for (ui::Toast* t : toasts(window))
        if (t->title() == title) return true;
    return false;
}

TEST_F(AppTest, StartUpLoadsTheCatalogueAndTheLocation) {
    MainWindow& w = start_app();
    EXPECT_EQ(w.windowTitle(), "Miravel 2.1.0");
    EXPECT_EQ(shell_part<QLabel>(w, "geo")->text(), "Определяем провайдера…");
    EXPECT_EQ(w.test_page->lbl_sponsor->text(), "");
    ASSERT_TRUE(wait_for([&] { return !w.test_page->lbl_sponsor->text().isEmpty(); }));
    EXPECT_EQ(w.test_page->lbl_sponsor->text(), "Доступно серверов: 1");
    ASSERT_TRUE(
        wait_for([&] { return shell_part<QLabel>(w, "geo")->text() != "Определяем провайдера…"; }));
    EXPECT_EQ(shell_part<QLabel>(w, "geo")->text(), "Ростелеком · Москва");
    EXPECT_EQ(w.servers.size(), 1u);
    EXPECT_EQ(w.engine->servers()->size(), 1u);
}

TEST_F(AppTest, StartBeforeTheCatalogueArrivedAsksToWaitAndLoadsAgain) {
    MainWindow& w = start_app();
    const int before = AppSite::instance().requests("GET /api/mobile/servers");
    w.start_test();  // the first load starts only at 300 ms
    EXPECT_FALSE(controller_of<TestController>(w).running());
    EXPECT_TRUE(has_toast(&w, "Серверы загружаются"));
    EXPECT_EQ(w.test_page->btn_start->text(), "НАЧАТЬ ТЕСТ");
    ASSERT_TRUE(wait_for(
        [&] { return AppSite::instance().requests("GET /api/mobile/servers") >= before + 2; }));
    ASSERT_TRUE(wait_for([&] { return !w.servers.empty(); }));
}

TEST_F(AppTest, EventsUpdateTheHeaderCardsAndGauge) {
    MainWindow& w = start_app();
    struct GeoCase {
        Json reply;
        const char* line;
    };
    for (const GeoCase& c :
         {GeoCase{Json::object(), "Интернет"}, GeoCase{{{"city", "Казань"}}, "Казань"},
          GeoCase{{{"provider_name", ""}, {"city", nullptr}}, "Интернет"},
          GeoCase{{{"provider_name", "МТС"}, {"city", "Омск"}}, "МТС · Омск"}}) {
        w.apply_geo(c.reply);
        EXPECT_EQ(shell_part<QLabel>(w, "geo")->text(), c.line);
    }

    w.test_page->gauge->start();
    w.show_tick({Phase::Upload, 120.5, 0.4, 6.6, 131386982});  // 125.3 MiB
    EXPECT_EQ(w.test_page->gauge->phase(), "ОТДАЧА");
    EXPECT_EQ(w.test_page->lbl_status->text(), "125.3 МБ · 7 с");
    w.show_phase(Phase::Download);
    EXPECT_EQ(w.test_page->gauge->phase(), "ЗАГРУЗКА");
    w.show_phase(Phase::Upload);
    EXPECT_EQ(w.test_page->gauge->phase(), "ОТДАЧА");
    w.show_phase_end({Phase::Download, 93.44});
    w.show_phase_end({Phase::Upload, 41.05});
    w.show_ping({12.3, 1.25});
    EXPECT_EQ(w.test_page->metrics["dl"]->text(), "93.4");
    EXPECT_EQ(w.test_page->metrics["ul"]->text(), "41.0");  // ties to even
    EXPECT_EQ(w.test_page->metrics["ping"]->text(), "12");
    EXPECT_EQ(w.test_page->metrics["jitter"]->text(), "1.2");

    // The engine's status lines are for the command line; the window shows none of them.
    const QString status = w.test_page->lbl_status->text(),
                  geo = shell_part<QLabel>(w, "geo")->text();
    w.bridge->on_status(0, "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(w.test_page->lbl_status->text(), status);
    EXPECT_EQ(shell_part<QLabel>(w, "geo")->text(), geo);
}

TEST_F(AppTest, EngineErrorFinishesTheTestWithARedStatusAndAToast) {
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !w.servers.empty(); }));
    w.start_test();
    ASSERT_TRUE(controller_of<TestController>(w).running());
    w.bridge->on_failed(controller_of<TestController>(w).run(),
                        {FailureCode::NoServers, "Нет доступных серверов"});
    ASSERT_TRUE(wait_for([&] { return !controller_of<TestController>(w).running(); }));
    EXPECT_EQ(w.test_page->lbl_status->text(), "Нет доступных серверов");
    EXPECT_TRUE(w.test_page->lbl_status->styleSheet().contains(w.colors().danger.name()));
    EXPECT_TRUE(has_toast(&w, "Ошибка"));
}

TEST(ServerPillTest, LongNamesAreCutToThirtyThreeCharactersAndAnEllipsis) {
    struct Case {
        std::optional<std::string> name;
        QString text;
    };
    const std::string forty = "Москва — Ростелеком, узел 12 (резерв) ab";  // 40 characters
    const std::string thirty_four = "Санкт-Петербург, Кировский р-н, 12";
    ASSERT_EQ(QString::fromStdString(forty).size(), 40);
    ASSERT_EQ(QString::fromStdString(thirty_four).size(), 34);
    for (const Case& c : {Case{std::nullopt, "Оптимальный сервер  ›"}, Case{"", "Сервер  ›"},
                          Case{thirty_four, QString::fromStdString(thirty_four) + "  ›"},
                          Case{forty, QString::fromStdString(forty).left(33) + "…  ›"}})
        EXPECT_EQ(server_pill_text(c.name), c.text);
}

TEST(MeasurementBodyTest, CarriesTheResultDeviceAndNetwork) {
    const Json result = {{"dl", 93.44},    {"ul", 41.0},     {"ping", 12.3},
                         {"jitter", 1.25}, {"server_id", 7}, {"server", "x"}};
    const std::string long_name(60, 'x');
    const std::string cyrillic_name = long_name + std::string(50, 'x') + "ж";  // 111 characters
    const Json body = measurement_body(result, "id-1", cyrillic_name, "WIFI",
                                       {{"provider_name", "Ростелеком"}, {"city", "Москва"}});
    EXPECT_EQ(body, Json({{"dl", 93.44},
                          {"ul", 41.0},
                          {"ping", 12.3},
                          {"jitter", 1.25},
                          {"server_id", 7},
                          {"device_id", "id-1"},
                          {"device_name", std::string(100, 'x')},
                          {"network_type", "WIFI"},
                          {"network_name", "Ростелеком"}}));
    const Json early = measurement_body({{"dl", 1}}, "", "pc", "ETHERNET", Json::object());
    EXPECT_EQ(early["network_name"], "");
    EXPECT_TRUE(early["server_id"].is_null());
    const Json cut = measurement_body({}, "", std::string(99, 'a') + "жжж", "WIFI",
                                      {{"provider_name", std::string(120, 'b')}});
    EXPECT_EQ(cut["device_name"], std::string(99, 'a') + "ж");  // characters, not bytes
    EXPECT_EQ(cut["network_name"], std::string(100, 'b'));
}

TEST_F(AppTest, ToastWrapsLongMessagesAndSitsAtTheLowerRight) {
    MainWindow& w = start_app();
    w.toast("Коротко", "Одна строка.", ui::ToastKind::Success);
    w.toast("Длинно",
            QString("Очень длинное сообщение, которое не помещается в одну строку ").repeated(3),
            ui::ToastKind::Error);
    const auto list = toasts(&w);
    ASSERT_EQ(list.size(), 2);
    const ui::Toast* short_one = list[0]->title() == "Коротко" ? list[0] : list[1];
    const ui::Toast* long_one = list[0] == short_one ? list[1] : list[0];
    EXPECT_EQ(short_one->height(), 60);
    EXPECT_GT(long_one->height(), 60);
    EXPECT_EQ(short_one->width(), 320);
    const QRect g = w.geometry();
    EXPECT_EQ(short_one->x(), g.x() + g.width() - 320 - 16);
    EXPECT_EQ(short_one->y(), g.y() + g.height() - 60 - 16);
}

TEST_F(AppTest, NavigationShowsOnePageAndMarksItsButton) {
    MainWindow& w = start_app();
    QWidget* test = w.findChild<TestPage*>();
    QWidget* history = w.findChild<HistoryPage*>();
    auto* history_button = shell_part<QToolButton>(w, "nav_history");
    EXPECT_TRUE(test->isVisible());
    history_button->click();
    EXPECT_EQ(w.current_page(), Page::History);
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(test->isVisible());
    EXPECT_TRUE(history_button->styleSheet().contains(w.colors().accent.name()));
    EXPECT_FALSE(
        shell_part<QToolButton>(w, "nav_test")->styleSheet().contains(w.colors().accent.name()));
}

TEST_F(AppTest, DialogSlotsRaiseTheOpenDialogOrReplaceIt) {
    MainWindow& w = start_app();
    int made = 0;
    auto factory = [&] {
        ++made;
        auto* d = new QDialog(&w);
        d->show();
        return d;
    };
    QPointer<QDialog> raised_slot, replaced_slot;
    QDialog* first = ui::raise_or_open(raised_slot, factory);
    EXPECT_EQ(ui::raise_or_open(raised_slot, factory), first);
    EXPECT_EQ(made, 1);
    QPointer<QDialog> replaced = ui::reopen(replaced_slot, factory);
    QDialog* second = ui::reopen(replaced_slot, factory);
    EXPECT_NE(second, replaced.data());
    EXPECT_EQ(made, 3);
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
    delete first;  // a closed dialog: the next call makes a new one
    EXPECT_NE(ui::raise_or_open(raised_slot, factory), nullptr);
    EXPECT_EQ(made, 4);
}

TEST_F(AppTest, TheShellsDialogsOpenOnceAndAreRaisedWhenAskedAgain) {
    MainWindow& w = start_app();
    w.open_settings();
    SettingsDialog* settings = shown_dialog<SettingsDialog>(w);
    ASSERT_NE(settings, nullptr);
    w.open_settings();
    EXPECT_EQ(w.findChildren<SettingsDialog*>(), QList<SettingsDialog*>{settings});
    w.open_server_picker();
    ServerDialog* picker = shown_dialog<ServerDialog>(w);
    ASSERT_NE(picker, nullptr);
    w.open_server_picker();
    EXPECT_EQ(w.findChildren<ServerDialog*>(), QList<ServerDialog*>{picker});
}

}  // namespace
}  // namespace mrv::app::test
