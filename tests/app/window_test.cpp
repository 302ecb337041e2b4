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

// The toasts are looked for anywhere in the window's object tree, and one that has been deleted
// drops out of the list.
QList<ui::Toast*> toasts(QWidget* window) {
    return window->findChildren<ui::Toast*>();
}

// Titles are compared whole and nothing is waited for, so the toast must already exist when this
// is called.
bool has_toast(QWidget* window, const QString& title) {
    for (ui::Toast* t : toasts(window))
        if (t->title() == title) return true;
    return false;
}

TEST_F(AppTest, StartUpLoadsTheCatalogueAndTheLocation) {
    MainWindow& w = start_app();
    EXPECT_EQ(w.windowTitle(), "Miravel 2.1.0");
    QLabel& geo = part(w, "geo");
    QLabel& servers_line = part(test_page(w), "servers_line");
    EXPECT_EQ(geo.text(), "Определяем провайдера…");
    EXPECT_EQ(servers_line.text(), "");
    // The two texts are waited for one after the other, so it does not matter which answer comes
    // first.
    ASSERT_TRUE(wait_for([&] { return !servers_line.text().isEmpty(); }));
    EXPECT_EQ(servers_line.text(), "Доступно серверов: 1");
    ASSERT_TRUE(wait_for([&] { return geo.text() != "Определяем провайдера…"; }));
    EXPECT_EQ(geo.text(), "Ростелеком · Москва");
    // The controller and the engine must both end up with the one server that the text counts.
    EXPECT_EQ(test_controller(w).servers().size(), 1u);
    EXPECT_EQ(test_controller(w).engine().servers()->size(), 1u);
}

TEST_F(AppTest, StartBeforeTheCatalogueArrivedAsksToWaitAndLoadsAgain) {
    MainWindow& w = start_app();
    // One site instance serves the whole process, so its request count is taken as a baseline and
    // not expected to be zero.
    const int before = AppSite::instance().requests("GET /api/mobile/servers");
    part<QPushButton>(test_page(w), "start").click();  // the first load starts only at 300 ms
    EXPECT_FALSE(test_controller(w).running());
    EXPECT_TRUE(has_toast(&w, "Серверы загружаются"));
    EXPECT_EQ(part<QPushButton>(test_page(w), "start").text(), "НАЧАТЬ ТЕСТ");
    // Two more requests are awaited, the one the refused click causes and the delayed first load:
    // from a baseline of 3 the test waits for 5.
    ASSERT_TRUE(wait_for(
        [&] { return AppSite::instance().requests("GET /api/mobile/servers") >= before + 2; }));
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
}

TEST_F(AppTest, EventsUpdateTheHeaderCardsAndGauge) {
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    QLabel& lbl_geo = part(w, "geo");
    QLabel& status_line = part(test_page(w), "status");
    auto& gauge = *test_page(w).findChild<ui::Gauge*>();
    struct GeoCase {
        Json reply;
        const char* line;
    };
    // Provider and city are joined by " · ", a city alone stands without the separator, and with
    // neither the line falls back to "Интернет". The absent keys, the empty provider and the null
    // city all count as no value.
    for (const GeoCase& c :
         {GeoCase{Json::object(), "Интернет"}, GeoCase{{{"city", "Казань"}}, "Казань"},
          GeoCase{{{"provider_name", ""}, {"city", nullptr}}, "Интернет"},
          GeoCase{{{"provider_name", "МТС"}, {"city", "Омск"}}, "МТС · Омск"}}) {
        tests.apply_location(c.reply.get<Geo>());
        EXPECT_EQ(lbl_geo.text(), c.line);
    }

    // The page hears the reports of the run under way through the controller.
    gauge.start();
    // A tick names its own phase, so the gauge's label changes with no phase_started before it.
    // 131386982 bytes / 1048576 is 125.30, and 6.6 s is rounded to 7.
    emit tests.ticked({Phase::Upload, 120.5, 0.4, 6.6, 131386982});  // 125.3 MiB
    EXPECT_EQ(gauge.phase(), "ОТДАЧА");
    EXPECT_EQ(status_line.text(), "125.3 МБ · 7 с");
    emit tests.phase_started(Phase::Download);
    EXPECT_EQ(gauge.phase(), "ЗАГРУЗКА");
    emit tests.phase_started(Phase::Upload);
    EXPECT_EQ(gauge.phase(), "ОТДАЧА");
    emit tests.phase_finished({Phase::Download, 93.44});
    emit tests.phase_finished({Phase::Upload, 41.05});
    emit tests.ping_measured({12.3, 1.25});
    EXPECT_EQ(metric_text(w, "dl"), "93.4");
    EXPECT_EQ(metric_text(w, "ul"), "41.0");  // ties to even
    EXPECT_EQ(metric_text(w, "ping"), "12");
    // 1.25 is exact in binary and therefore a true tie: rounding to the even digit gives 1.2,
    // where rounding half up would give 1.3.
    EXPECT_EQ(metric_text(w, "jitter"), "1.2");

    // The engine's status lines are for the command line; the window shows none of them.
    const QString status = status_line.text(), geo = lbl_geo.text();
    test_controller(w).bridge().on_status(0, "x");
    // A slot reached through the event queue acts only when events run; without this the unchanged
    // texts below would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(status_line.text(), status);
    EXPECT_EQ(lbl_geo.text(), geo);
}

TEST_F(AppTest, EngineErrorFinishesTheTestWithARedStatusAndAToast) {
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    // A start with an empty catalogue is refused, as the early click shows, so the catalogue has
    // to arrive first.
    ASSERT_TRUE(wait_for([&] { return !tests.servers().empty(); }));
    tests.start();
    ASSERT_TRUE(tests.running());
    // The failure is handed to the bridge under the number of the run under way. Its effect may
    // come through the event loop, hence the wait that follows.
    test_controller(w).bridge().on_failed(tests.run(),
                                          {FailureCode::NoServers, "Нет доступных серверов"});
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }));
    QLabel& status = part(test_page(w), "status");
    EXPECT_EQ(status.text(), "Нет доступных серверов");
    // The colour is taken from the window's own palette, so the check does not depend on a fixed
    // colour value.
    EXPECT_TRUE(status.styleSheet().contains(w.colors().danger_text.name()));
    EXPECT_TRUE(has_toast(&w, "Ошибка"));
}

TEST(ServerPillTest, LongNamesAreCutToThirtyThreeCharactersAndAnEllipsis) {
    // No name and an empty name are different cases with different texts, which is why the field
    // is optional.
    struct Case {
        std::optional<std::string> name;
        QString text;
    };
    const std::string forty = "Москва — Ростелеком, узел 12 (резерв) ab";  // 40 characters
    const std::string thirty_four = "Санкт-Петербург, Кировский р-н, 12";
    // Lengths are checked on the QString because std::string counts bytes, and a Cyrillic letter
    // takes two in UTF-8. An edited literal of another length stops the test here.
    ASSERT_EQ(QString::fromStdString(forty).size(), 40);
    ASSERT_EQ(QString::fromStdString(thirty_four).size(), 34);
    // A name of 34 characters stays whole, since 33 and the ellipsis would take as much room; one
    // of 40 is cut. The closing "  ›" does not count towards the limit.
    for (const Case& c : {Case{std::nullopt, "Оптимальный сервер  ›"}, Case{"", "Сервер  ›"},
                          Case{thirty_four, QString::fromStdString(thirty_four) + "  ›"},
                          Case{forty, QString::fromStdString(forty).left(33) + "…  ›"}})
        EXPECT_EQ(server_pill_text(c.name), c.text);
}

TEST(MeasurementBodyTest, CarriesTheResultDeviceAndNetwork) {
    const ResultRecord result{.dl = 93.44,
                              .ul = 41.0,
                              .ping = 12.3,
                              .jitter = 1.25,
                              .server_id = ServerId{"7"},
                              .server = "x"};
    const std::string long_name(60, 'x');
    const std::string cyrillic_name = long_name + std::string(50, 'x') + "ж";  // 111 characters
    const Json body = measurement_body(result, "id-1", cyrillic_name, "WIFI",
                                       {.provider_name = "Ростелеком", .city = "Москва"});
    // The whole object is compared, so an extra key fails too: the server's name and the city must
    // stay out. The id "7" is sent as the number 7, and the first 100 characters of the device
    // name are all x.
    EXPECT_EQ(body, Json({{"dl", 93.44},
                          {"ul", 41.0},
                          {"ping", 12.3},
                          {"jitter", 1.25},
                          {"server_id", 7},
                          {"device_id", "id-1"},
                          {"device_name", std::string(100, 'x')},
                          {"network_type", "WIFI"},
                          {"network_name", "Ростелеком"}}));
    const Json early = measurement_body({.dl = 1}, "", "pc", "ETHERNET", {});
    // Without a location the network name is an empty string, while a missing server id is null.
    EXPECT_EQ(early["network_name"], "");
    EXPECT_TRUE(early["server_id"].is_null());
    // The name has 99 + 3 = 102 characters in 105 bytes. A cut at 100 bytes would split the first
    // ж and leave invalid UTF-8.
    const Json cut = measurement_body({}, "", std::string(99, 'a') + "жжж", "WIFI",
                                      {.provider_name = std::string(120, 'b')});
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
    // The toasts are told apart by title, so the order of the list does not matter.
    const ui::Toast* short_one = list[0]->title() == "Коротко" ? list[0] : list[1];
    const ui::Toast* long_one = list[0] == short_one ? list[1] : list[0];
    EXPECT_EQ(short_one->height(), 60);
    EXPECT_GT(long_one->height(), 60);
    EXPECT_EQ(short_one->width(), 320);
    const QRect g = w.geometry();
    // Toasts are placed in screen coordinates, with a margin of 16 to the window's right edge: a
    // window at x 100 and 1000 wide puts this one at 764.
    EXPECT_EQ(short_one->x(), g.x() + g.width() - 320 - 16);
    // Above the navigation bar, which stays uncovered.
    const auto* nav = shell_part(w, "navBar");
    const QRect nav_rect(nav->mapToGlobal(QPoint(0, 0)), nav->size());
    // The first toast keeps the lowest place after the second is added: with the bar's top at 700
    // it starts at 624, its height of 60 and a gap of 16 above the bar.
    EXPECT_EQ(short_one->y(), nav_rect.top() - 60 - 16);
    for (const ui::Toast* toast : list) {
        EXPECT_FALSE(toast->geometry().intersects(nav_rect)) << toast->title().toStdString();
        // Cut to its round corners: without a compositing manager nothing else rounds them.
        const QRegion shape = toast->mask();
        // A widget with no mask returns an empty region, which would pass the corner checks below;
        // the centre point rules that out.
        EXPECT_TRUE(shape.contains(QPoint(toast->width() / 2, toast->height() / 2)));
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(toast->width() - 1, 0), QPoint(0, toast->height() - 1),
              QPoint(toast->width() - 1, toast->height() - 1)})
            EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
        EXPECT_FALSE(toast->testAttribute(Qt::WA_TranslucentBackground));
    }
}

TEST_F(AppTest, NavigationShowsOnePageAndMarksItsButton) {
    MainWindow& w = start_app();
    QWidget* test = w.findChild<TestPage*>();
    QWidget* history = w.findChild<HistoryPage*>();
    auto* history_button = shell_part<QToolButton>(w, "nav_history");
    EXPECT_TRUE(test->isVisible());
    // click() runs the directly connected slots before it returns, so the checks need no wait.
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
        // The window is the parent and deletes the dialogs still open at the end of the test.
        auto* d = new QDialog(&w);
        d->show();
        return d;
    };
    // A QPointer turns null when its dialog is deleted, so a slot never keeps a dangling address.
    QPointer<QDialog> raised_slot, replaced_slot;
    QDialog* first = ui::raise_or_open(raised_slot, factory);
    EXPECT_EQ(ui::raise_or_open(raised_slot, factory), first);
    EXPECT_EQ(made, 1);
    // reopen runs the factory at every call, bringing the count from 1 to 3, where raise_or_open
    // made one dialog for two calls.
    QPointer<QDialog> replaced = ui::reopen(replaced_slot, factory);
    QDialog* second = ui::reopen(replaced_slot, factory);
    EXPECT_NE(second, replaced.data());
    EXPECT_EQ(made, 3);
    QTest::qWait(1);
    // Plain event processing can leave deferred deletions pending, so they are sent explicitly
    // before the old dialog is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
    delete first;  // a closed dialog: the next call makes a new one
    // The deletion has emptied the slot, so the factory runs a fourth time.
    EXPECT_NE(ui::raise_or_open(raised_slot, factory), nullptr);
    EXPECT_EQ(made, 4);
}

TEST_F(AppTest, TheShellsDialogsOpenOnceAndAreRaisedWhenAskedAgain) {
    MainWindow& w = start_app();
    w.open_settings();
    SettingsDialog* settings = shown_dialog<SettingsDialog>(w);
    ASSERT_NE(settings, nullptr);
    w.open_settings();
    // Comparing the whole list shows both that there is one dialog and that it is the same object.
    // The second call is possible at all because open_settings returns while the dialog is open.
    EXPECT_EQ(w.findChildren<SettingsDialog*>(), QList<SettingsDialog*>{settings});
    w.open_server_picker();
    ServerDialog* picker = shown_dialog<ServerDialog>(w);
    ASSERT_NE(picker, nullptr);
    w.open_server_picker();
    EXPECT_EQ(w.findChildren<ServerDialog*>(), QList<ServerDialog*>{picker});
}

}  // namespace
}  // namespace mrv::app::test
