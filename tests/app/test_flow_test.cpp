// A whole speed test in the real window: dev site catalogue, nginx as the test server, real
// throughput over TLS on loopback.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "app/controllers/test_controller.h"
#include "app/dialogs/result_dialog.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "site/api_client.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"

namespace mrv::app::test {
namespace {

const char* SAVE = "POST /api/mobile/measurement/save -> 200";

class TestFlowTest : public AppTest {
protected:
    MainWindow& ready_app(int seconds) {
        write_settings({{"test_seconds", seconds}, {"threads", 2}});
        MainWindow& w = start_app();
        EXPECT_TRUE(wait_for([&] { return !w.servers.empty(); }));
        return w;
    }
    static QString screenshot_dir() {
        const QString dir = QString(MRV_APP_WORK_DIR) + "/screenshots";
        QDir().mkpath(dir);
        return dir;
    }
};

TEST_F(TestFlowTest, FullTestFillsTheCardsSavesOnceAndOpensTheResult) {
    MainWindow& w = ready_app(4);
    TestPage& page = *w.test_page;
    const int saves = AppSite::instance().requests(SAVE);
    QTest::mouseClick(page.btn_start, Qt::LeftButton);
    QTest::mouseClick(page.btn_start, Qt::LeftButton);  // a second press starts nothing
    EXPECT_TRUE(controller_of<TestController>(w).running());
    EXPECT_FALSE(page.btn_start->isEnabled());
    EXPECT_EQ(page.btn_start->text(), "ТЕСТ ИДЁТ…");
    EXPECT_TRUE(page.btn_cancel->isVisible());
    EXPECT_EQ(page.gauge->phase(), "ПОИСК СЕРВЕРА…");
    EXPECT_EQ(page.lbl_status->text(), "Подготовка…");

    ASSERT_TRUE(wait_for([&] { return page.gauge->phase() == "ЗАГРУЗКА"; }, 20000));
    ASSERT_TRUE(wait_for([&] { return page.graph->points().size() >= 5; }, 10000));
    EXPECT_NE(page.metrics["ping"]->text(), "—");
    ASSERT_TRUE(wait_for([&] { return !controller_of<TestController>(w).running(); }, 40000));
    ASSERT_TRUE(wait_for([&] { return !w.result_dialog.isNull(); }, 5000));

    for (const char* key : {"ping", "jitter", "dl", "ul"})
        EXPECT_NE(page.metrics[key]->text(), "—") << key;
    EXPECT_TRUE(QRegularExpression(R"(^под нагрузкой ↓ \d+(\.\d)? · ↑ \d+(\.\d)? мс$)")
                    .match(page.lbl_loaded->text())
                    .hasMatch())
        << page.lbl_loaded->text().toStdString();
    EXPECT_GT(page.metrics["dl"]->text().toDouble(), 10);
    EXPECT_EQ(page.gauge->phase(), "ГОТОВО");
    EXPECT_GT(page.gauge->value(), 10);
    EXPECT_TRUE(page.lbl_status->text().contains(" ↓ · ")) << page.lbl_status->text().toStdString();
    EXPECT_TRUE(page.btn_start->isEnabled());
    EXPECT_FALSE(page.btn_cancel->isVisible());

    ASSERT_TRUE(wait_for([&] { return w.saved_data.contains("measurement_id"); }, 5000));
    QTest::qWait(1500);  // the 1.3 s timer must not open a second dialog or save again
    EXPECT_EQ(AppSite::instance().requests(SAVE), saves + 1);
    auto* dialog = static_cast<ResultDialog*>(w.result_dialog.data());
    EXPECT_EQ(w.findChildren<ResultDialog*>().size(), 1);
    // The save answered first, so the dialog was built with the site's reply.
    EXPECT_EQ(dialog->windowTitle(), "Результат");
    EXPECT_EQ(dialog->page_url(),
              AppSite::instance().base() + "/result/" + w.saved_data["measurement_id"].dump());

    w.grab().save(screenshot_dir() + "/main-dark-after-test.png");
    dialog->grab().save(screenshot_dir() + "/result-dialog-dark.png");
}

TEST_F(TestFlowTest, ALateSaveAnswerReachesTheOpenDialog) {
    MainWindow& w = ready_app(4);
    const Json record = {{"dl", 93.44},    {"ul", 41.0},     {"ping", 12.3},
                         {"jitter", 1.25}, {"server_id", 1}, {"server", "Test"}};
    w.pending_result = record;
    w.saved_data = Json::object();
    w.result_shown = false;
    w.show_pending_result();  // as the 1.3 s timer does when the site is slow
    ASSERT_FALSE(w.result_dialog.isNull());
    auto* dialog = static_cast<ResultDialog*>(w.result_dialog.data());
    EXPECT_EQ(dialog->windowTitle(), "Результат");
    w.apply_saved({200, {{"measurement_id", 4711}, {"provider", "МТС"}}}, w.result_number);
    EXPECT_EQ(w.result_dialog.data(), dialog);
    EXPECT_EQ(dialog->windowTitle(), "Результат · Miravel");
    EXPECT_EQ(dialog->page_url(), AppSite::instance().base() + "/result/4711");
    w.show_pending_result();  // shown already: nothing new
    EXPECT_EQ(w.findChildren<ResultDialog*>().size(), 1);
}

// A catalogue that cannot be had is said with its reason, and the start button asks again.
TEST_F(TestFlowTest, AFailedCatalogueSaysWhyAndTheStartButtonLoadsItAgain) {
    AppSite::instance().set_catalogue_outage(true);
    write_settings({{"test_seconds", 4}, {"threads", 2}});
    MainWindow& w = start_app();
    TestPage& page = *w.test_page;
    EXPECT_TRUE(wait_for([&] {
        return page.lbl_sponsor->text() == "Серверы недоступны: Каталог серверов на обслуживании";
    })) << page.lbl_sponsor->text().toStdString();
    AppSite::instance().set_catalogue_outage(false);
    QTest::mouseClick(page.btn_start, Qt::LeftButton);
    EXPECT_FALSE(controller_of<TestController>(w).running());
    EXPECT_TRUE(wait_for([&] { return !w.servers.empty(); }));
    EXPECT_TRUE(page.lbl_sponsor->text().startsWith("Доступно серверов: "))
        << page.lbl_sponsor->text().toStdString();
}

// The save of one test can outlast the next test: its late answer must not link the next
// result's dialog to the earlier measurement.
TEST_F(TestFlowTest, ALateSaveAnswerOfAnEarlierResultChangesNothing) {
    MainWindow& w = ready_app(4);
    w.show_result({.dl = 50.0, .ul = 20.0, .ping = 10.0, .server = "Test"});
    const std::uint64_t first = w.result_number;
    w.show_result({.dl = 60.0, .ul = 25.0, .ping = 11.0, .server = "Test"});
    w.apply_saved({200, {{"measurement_id", 4711}}}, first);
    EXPECT_FALSE(w.saved_data.contains("measurement_id") && w.saved_data["measurement_id"] == 4711);
    ASSERT_TRUE(wait_for([&] { return !w.result_dialog.isNull(); }, 5000));
    ASSERT_TRUE(wait_for([&] { return w.saved_data.contains("measurement_id"); }, 5000));
    auto* dialog = static_cast<ResultDialog*>(w.result_dialog.data());
    EXPECT_NE(dialog->page_url(), AppSite::instance().base() + "/result/4711");
}

TEST_F(TestFlowTest, StopDuringTheDownloadKeepsItsSpeedAndSavesNothing) {
    MainWindow& w = ready_app(20);
    TestPage& page = *w.test_page;
    const int saves = AppSite::instance().requests(SAVE);
    w.start_test();
    ASSERT_TRUE(wait_for([&] { return page.graph->points().size() >= 8; }, 20000));
    ASSERT_EQ(page.gauge->phase(), "ЗАГРУЗКА");
    QTest::mouseClick(page.btn_cancel, Qt::LeftButton);
    EXPECT_EQ(page.lbl_status->text(), "Останавливаем…");
    ASSERT_TRUE(wait_for([&] { return !controller_of<TestController>(w).running(); }, 10000));
    EXPECT_TRUE(page.btn_start->isEnabled());
    EXPECT_EQ(page.btn_start->text(), "НАЧАТЬ ТЕСТ");
    EXPECT_FALSE(page.btn_cancel->isVisible());
    EXPECT_NE(page.metrics["dl"]->text(), "—");
    EXPECT_EQ(page.metrics["ul"]->text(), "—");
    QTest::qWait(1500);
    EXPECT_TRUE(w.result_dialog.isNull());
    EXPECT_FALSE(w.pending_result.has_value());
    EXPECT_EQ(AppSite::instance().requests(SAVE), saves);
    EXPECT_FALSE(page.gauge->running());
}

// A stopped or failed run can still have events on their way (its worker's own end among them)
// when the user has started the next run; none of them may end or change the new one.
TEST_F(TestFlowTest, EventsOfAnEndedRunLeaveTheNextRunAlone) {
    MainWindow& w = ready_app(20);
    TestPage& page = *w.test_page;
    w.start_test();
    const std::uint64_t first = controller_of<TestController>(w).run();
    w.cancel_test();
    ASSERT_TRUE(wait_for([&] { return !controller_of<TestController>(w).running(); }, 10000));
    w.start_test();
    ASSERT_TRUE(controller_of<TestController>(w).running());
    ASSERT_NE(controller_of<TestController>(w).run(), first);

    EngineBridge& bridge = *w.bridge;
    bridge.report_run_end(first, RunEnd::Stopped);
    bridge.report_run_end(first, RunEnd::Failed);
    bridge.on_failed(first, {FailureCode::Exception, "Ошибка замера: старый"});
    bridge.on_result(first, {.dl = 1.0, .ul = 1.0, .ping = 1.0});
    bridge.on_phase_done(first, {Phase::Download, 999.0});
    QTest::qWait(400);
    EXPECT_TRUE(controller_of<TestController>(w).running());
    EXPECT_FALSE(page.btn_start->isEnabled());
    EXPECT_EQ(page.metrics["dl"]->text(), "—");
    EXPECT_FALSE(w.pending_result.has_value());

    w.cancel_test();
    ASSERT_TRUE(wait_for([&] { return !controller_of<TestController>(w).running(); }, 10000));
}

TEST_F(TestFlowTest, ScreenshotsOfBothThemesForReviewers) {
    for (const char* theme : {"Тёмная", "Светлая"}) {
        write_settings({{"theme", theme}});
        start_app();
        ASSERT_TRUE(wait_for([&] { return !app->servers.empty(); }));
        const bool dark = std::string(theme) == "Тёмная";
        EXPECT_EQ(app->colors().is_dark, dark);
        const QImage shot = app->grab().toImage();
        EXPECT_EQ(shot.pixelColor(2, 2).lightness() > 200, !dark);
        shot.save(screenshot_dir() + (dark ? "/main-dark.png" : "/main-light.png"));
        app.reset();
    }
}

}  // namespace
}  // namespace mrv::app::test
