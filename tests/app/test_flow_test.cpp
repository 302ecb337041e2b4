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
        EXPECT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
        return w;
    }
    static QString screenshot_dir() {
        const QString dir = QString(MRV_APP_WORK_DIR) + "/screenshots";
        QDir().mkpath(dir);
        return dir;
    }
};

// The parts of the test page the tests watch.
struct TestPageParts {
    explicit TestPageParts(const MainWindow& w)
        : start(part<QPushButton>(test_page(w), "start")),
          cancel(part<QPushButton>(test_page(w), "cancel")),
          status(part(test_page(w), "status")),
          loaded(part(test_page(w), "loaded_latency")),
          gauge(*test_page(w).findChild<ui::Gauge*>()),
          graph(*test_page(w).findChild<ui::SpeedGraph*>()) {}
    QPushButton& start;
    QPushButton& cancel;
    QLabel& status;
    QLabel& loaded;
    ui::Gauge& gauge;
    ui::SpeedGraph& graph;
};

TEST_F(TestFlowTest, FullTestFillsTheCardsSavesOnceAndOpensTheResult) {
    MainWindow& w = ready_app(4);
    TestController& tests = test_controller(w);
    TestPageParts page(w);
    const int saves = AppSite::instance().requests(SAVE);
    QTest::mouseClick(&page.start, Qt::LeftButton);
    QTest::mouseClick(&page.start, Qt::LeftButton);  // a second press starts nothing
    EXPECT_TRUE(tests.running());
    EXPECT_FALSE(page.start.isEnabled());
    EXPECT_EQ(page.start.text(), "ТЕСТ ИДЁТ…");
    EXPECT_TRUE(page.cancel.isVisible());
    EXPECT_EQ(page.gauge.phase(), "ПОИСК СЕРВЕРА…");
    EXPECT_EQ(page.status.text(), "Подготовка…");

    ASSERT_TRUE(wait_for([&] { return page.gauge.phase() == "ЗАГРУЗКА"; }, 20000));
    ASSERT_TRUE(wait_for([&] { return page.graph.points().size() >= 5; }, 10000));
    EXPECT_NE(metric_text(w, "ping"), "—");
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 40000));
    ASSERT_TRUE(wait_for([&] { return result_dialog(w) != nullptr; }, 5000));

    for (const char* key : {"ping", "jitter", "dl", "ul"})
        EXPECT_NE(metric_text(w, key), "—") << key;
    EXPECT_TRUE(QRegularExpression(R"(^под нагрузкой ↓ \d+(\.\d)? · ↑ \d+(\.\d)? мс$)")
                    .match(page.loaded.text())
                    .hasMatch())
        << page.loaded.text().toStdString();
    EXPECT_GT(metric_mbps(w, "dl"), 10);
    EXPECT_EQ(page.gauge.phase(), "ГОТОВО");
    EXPECT_GT(page.gauge.value(), 10);
    EXPECT_TRUE(page.status.text().contains(" ↓ · ")) << page.status.text().toStdString();
    EXPECT_TRUE(page.start.isEnabled());
    EXPECT_FALSE(page.cancel.isVisible());

    ResultDialog* dialog = result_dialog(w);
    ASSERT_TRUE(wait_for([&] { return dialog->saved().id.has_value(); }, 5000));
    QTest::qWait(1500);  // the 1.3 s timer must not open a second dialog or save again
    EXPECT_EQ(AppSite::instance().requests(SAVE), saves + 1);
    EXPECT_EQ(result_dialog(w), dialog);
    EXPECT_EQ(w.findChildren<ResultDialog*>().size(), 1);
    // The save answered first, so the dialog was built with the site's reply.
    EXPECT_EQ(dialog->windowTitle(), "Результат");
    EXPECT_EQ(dialog->page_url(), AppSite::instance().base() + "/result/" + *dialog->saved().id);

    w.grab().save(screenshot_dir() + "/main-dark-after-test.png");
    dialog->grab().save(screenshot_dir() + "/result-dialog-dark.png");
}

TEST_F(TestFlowTest, ALateSaveAnswerReachesTheOpenDialog) {
    MainWindow& w = ready_app(4);
    TestController& tests = test_controller(w);
    DeliveryTap tap(w);
    tests.start();
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 40000));
    // The save is held back, so the 1.3 s timer opens the dialog without the site's answer.
    Delivery save = tap.hold("saving");
    ASSERT_TRUE(wait_for([&] { return result_dialog(w) != nullptr; }, 5000));
    ResultDialog* dialog = result_dialog(w);
    EXPECT_EQ(dialog->windowTitle(), "Результат");
    save.apply();
    EXPECT_EQ(result_dialog(w), dialog);
    EXPECT_EQ(dialog->windowTitle(), "Результат · Miravel");
    ASSERT_TRUE(dialog->saved().id.has_value());
    EXPECT_EQ(dialog->page_url(), AppSite::instance().base() + "/result/" + *dialog->saved().id);
    QTest::qWait(1500);  // shown already: nothing new
    EXPECT_EQ(w.findChildren<ResultDialog*>().size(), 1);
}

// A catalogue that cannot be had is said with its reason, and the start button asks again.
TEST_F(TestFlowTest, AFailedCatalogueSaysWhyAndTheStartButtonLoadsItAgain) {
    AppSite::instance().set_catalogue_outage(true);
    write_settings({{"test_seconds", 4}, {"threads", 2}});
    MainWindow& w = start_app();
    QLabel& servers_line = part(test_page(w), "servers_line");
    EXPECT_TRUE(wait_for([&] {
        return servers_line.text() == "Серверы недоступны: Каталог серверов на обслуживании";
    })) << servers_line.text().toStdString();
    AppSite::instance().set_catalogue_outage(false);
    QTest::mouseClick(&TestPageParts(w).start, Qt::LeftButton);
    EXPECT_FALSE(test_controller(w).running());
    EXPECT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    EXPECT_TRUE(servers_line.text().startsWith("Доступно серверов: "))
        << servers_line.text().toStdString();
}

// The save of one test can outlast the next test: its late answer must not link the next
// result's dialog to the earlier measurement.
TEST_F(TestFlowTest, ALateSaveAnswerOfAnEarlierResultChangesNothing) {
    MainWindow& w = ready_app(4);
    TestController& tests = test_controller(w);
    DeliveryTap tap(w);
    tests.start();
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 40000));
    Delivery first = tap.hold("saving");
    ASSERT_TRUE(wait_for([&] { return result_dialog(w) != nullptr; }, 5000));
    result_dialog(w)->close();
    tests.start();
    ASSERT_TRUE(tests.running());
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 40000));
    tap.next("saving");
    ResultDialog* dialog = result_dialog(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->saved().id.has_value());
    const std::string url = dialog->page_url();
    first.apply();
    EXPECT_EQ(result_dialog(w), dialog);
    EXPECT_EQ(dialog->page_url(), url);
    EXPECT_EQ(w.findChildren<ResultDialog*>().size(), 1);
}

// Within a second of the stop the page is at rest, with nothing of the stopped run left but the
// status line that says so; nothing is saved.
TEST_F(TestFlowTest, StopDuringTheDownloadLeavesOnlyItsStatusAndSavesNothing) {
    MainWindow& w = ready_app(20);
    TestController& tests = test_controller(w);
    TestPageParts page(w);
    const int saves = AppSite::instance().requests(SAVE);
    tests.start();
    ASSERT_TRUE(wait_for([&] { return page.graph.points().size() >= 8; }, 20000));
    ASSERT_EQ(page.gauge.phase(), "ЗАГРУЗКА");
    QTest::mouseClick(&page.cancel, Qt::LeftButton);
    EXPECT_EQ(page.status.text(), "Останавливаем…");
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 1000));
    EXPECT_TRUE(page.start.isEnabled());
    EXPECT_EQ(page.start.text(), "НАЧАТЬ ТЕСТ");
    EXPECT_FALSE(page.cancel.isVisible());
    EXPECT_EQ(page.status.text(), "Замер остановлен");
    for (const char* key : {"ping", "jitter", "dl", "ul"})
        EXPECT_EQ(metric_text(w, key), "—") << key;
    EXPECT_EQ(page.loaded.text(), "");
    EXPECT_EQ(page.gauge.phase(), "");
    EXPECT_EQ(page.gauge.value(), 0);
    EXPECT_EQ(page.gauge.peak(), 0);
    EXPECT_TRUE(page.graph.points().empty());
    QTest::qWait(1500);
    EXPECT_EQ(result_dialog(w), nullptr);
    EXPECT_TRUE(w.findChildren<ResultDialog*>().isEmpty());
    EXPECT_EQ(AppSite::instance().requests(SAVE), saves);
    EXPECT_FALSE(page.gauge.running());
    EXPECT_EQ(page.status.text(), "Замер остановлен");
}

// A stopped or failed run can still have events on their way (its worker's own end among them)
// when the user has started the next run; none of them may end or change the new one.
TEST_F(TestFlowTest, EventsOfAnEndedRunLeaveTheNextRunAlone) {
    MainWindow& w = ready_app(20);
    TestController& tests = test_controller(w);
    TestPageParts page(w);
    tests.start();
    const std::uint64_t first = tests.run();
    tests.stop();
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 10000));
    tests.start();
    ASSERT_TRUE(tests.running());
    ASSERT_NE(tests.run(), first);

    EngineBridge& bridge = test_controller(w).bridge();
    bridge.report_run_end(first, RunEnd::Stopped);
    bridge.report_run_end(first, RunEnd::Failed);
    bridge.on_failed(first, {FailureCode::Exception, "Ошибка замера: старый"});
    bridge.on_result(first, {.dl = 1.0, .ul = 1.0, .ping = 1.0});
    bridge.on_phase_done(first, {Phase::Download, 999.0});
    QTest::qWait(1500);
    EXPECT_TRUE(tests.running());
    EXPECT_FALSE(page.start.isEnabled());
    EXPECT_EQ(metric_text(w, "dl"), "—");
    EXPECT_EQ(result_dialog(w), nullptr);

    tests.stop();
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 10000));
}

TEST_F(TestFlowTest, ScreenshotsOfBothThemesForReviewers) {
    for (const char* theme : {"Тёмная", "Светлая"}) {
        write_settings({{"theme", theme}});
        start_app();
        ASSERT_TRUE(wait_for([&] { return !test_controller(*app).servers().empty(); }));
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
