// The test page's main card in the real window: where the stop button stands, the gauge and the
// graph filling the card's width, and pictures of the card before, after and during a test.

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/pages/metric_cards.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "ui/drawing.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"

namespace mrv::app::test {
namespace {

// Lets every pending layout run, nested ones included.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
}

QWidget* main_card(const MainWindow& w) {
    return test_page(w).findChild<QWidget*>("mainCard");
}

ui::Gauge& gauge_of(const MainWindow& w) {
    return *test_page(w).findChild<ui::Gauge*>();
}

ui::SpeedGraph& graph_of(const MainWindow& w) {
    return *test_page(w).findChild<ui::SpeedGraph*>();
}

TEST_F(AppTest, StopButtonStandsTwelveBelowTheStatusLineAndFourAboveTheCardsEnd) {
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    QWidget* card = main_card(w);
    const QWidget* cancel = &part<QPushButton>(test_page(w), "cancel");
    const QWidget* status = &part(test_page(w), "status");
    auto top = [&](const QWidget* x) { return x->mapTo(card, QPoint(0, 0)).y(); };
    auto bottom = [&](const QWidget* x) { return top(x) + x->height(); };

    // The stop button stands there while a run is under way.
    emit tests.started();
    settle();
    EXPECT_EQ(top(cancel) - bottom(status), 12);
    EXPECT_EQ(card->height() - bottom(cancel), 4);

    emit tests.broke_off(RunEnd::Stopped);
    settle();
    EXPECT_EQ(card->height() - bottom(status), 12);
}

TEST_F(AppTest, GaugeAndGraphSpanTheMainCardOfAWiderWindow) {
    write_settings({{"theme", "Тёмная"}});
    MainWindow& w = start_app();
    w.resize(700, 780);
    settle();
    const ui::Gauge& gauge = gauge_of(w);
    const ui::SpeedGraph& graph = graph_of(w);
    QWidget* card = main_card(w);
    ASSERT_GT(card->width(), 600);
    // Inside the card's one-pixel border, the graph 8 further in.
    EXPECT_EQ(gauge.x(), 1);
    EXPECT_EQ(gauge.width(), card->width() - 2);
    EXPECT_EQ(graph.x(), 1 + 8);
    EXPECT_EQ(graph.width(), card->width() - 2 * (1 + 8));

    // Beside the drawn dial and chart their own surface runs on, in no colour of the card's.
    const QImage shot = card->grab().toImage();
    const QRgb surface = ui::shell_theme().drawing().surface.rgb();
    const int gauge_y = gauge.y() + gauge.height() / 2;
    const int graph_y = graph.y() + graph.height() / 2;
    for (const QPoint at : {QPoint(3, gauge_y), QPoint(card->width() - 4, gauge_y),
                            QPoint(11, graph_y), QPoint(card->width() - 12, graph_y)})
        EXPECT_EQ(shot.pixel(at), surface) << at.x() << ", " << at.y();
    // Flush with the card's border, the gauge still leaves the card's top corners round.
    EXPECT_NE(shot.pixel(2, gauge.y() + 1), surface);
}

// At the window's size and at the smallest the user can make it, with the update banner or
// without, idle, during a test and with its result, nothing on the page is cut or covered, and
// what does not fit scrolls.
TEST_F(AppTest, NothingOnTheTestPageIsCutInAnyState) {
    for (const auto& [banner, smallest] : {std::pair{false, false}, std::pair{true, false},
                                           std::pair{false, true}, std::pair{true, true}}) {
        MainWindow& w = start_app();
        TestController& tests = test_controller(w);
        ASSERT_TRUE(wait_for([&] { return !tests.servers().empty(); }));
        ASSERT_EQ(w.size(), QSize(470, 780));
        if (smallest) w.resize(w.minimumSize());
        if (banner) {
            part_of<UpdateController>(w).check(false);
            ASSERT_TRUE(wait_for([&] { return shell_part(w, "banner_area")->isVisible(); }));
        }
        const QString state = QString(banner ? "with the banner, " : "") +
                              (smallest ? "at the smallest window, " : "");
        expect_laid_out(&w, state + "idle");
        emit tests.started();
        emit tests.phase_started(Phase::Upload);
        emit tests.ticked({Phase::Upload, 12310, 0.5, 4, 6000000000});
        expect_laid_out(&w, state + "running");
        emit tests.completed({.dl = 13135.7, .ul = 12310.2, .ping = 3.2, .jitter = 0.4});
        expect_laid_out(&w, state + "result");
        if (banner && !smallest) save_screenshot(&w, "test-page-banner-result");
        if (banner && smallest) save_screenshot(&w, "test-page-smallest-result");
        app.reset();
    }
}

// The cards say a speed as the gauge does: megabits with one decimal below 1000, gigabits with two
// from there on; a new test shows them empty in megabits again.
TEST_F(AppTest, TheCardsShowSpeedsInTheGaugesUnits) {
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    struct Case {
        double mbps;
        const char *figure, *unit;
    };
    for (const Case& c : {Case{93.44, "93.4", "Мбит/с"}, Case{999.94, "999.9", "Мбит/с"},
                          Case{999.96, "1000.0", "Мбит/с"}, Case{1000, "1.00", "Гбит/с"},
                          Case{13135.7, "13.14", "Гбит/с"}}) {
        SCOPED_TRACE(c.mbps);
        emit tests.started();
        EXPECT_EQ(metric_text(w, "dl"), "—");
        EXPECT_EQ(text_of(&test_page(w), "unit_dl"), " Мбит/с");
        emit tests.phase_finished({Phase::Download, c.mbps});
        EXPECT_EQ(metric_text(w, "dl"), c.figure);
        EXPECT_EQ(text_of(&test_page(w), "unit_dl"), QString(" ") + c.unit);
        emit tests.completed({.dl = 1.0, .ul = c.mbps, .ping = 3.0});
        EXPECT_EQ(metric_text(w, "ul"), c.figure);
        EXPECT_EQ(text_of(&test_page(w), "unit_ul"), QString(" ") + c.unit);
        EXPECT_EQ(part<QWidget>(test_page(w), "metric_ul").accessibleName(),
                  QString("Отдача: %1 %2").arg(c.figure, c.unit));
    }
}

// PING and JITTER stand level, though only the ping's card has a line below its figure.
TEST_F(AppTest, TheFiguresOfNeighbouringCardsStandLevel) {
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    emit tests.started();
    emit tests.ping_measured({12.3, 1.25});
    emit tests.completed({.dl = 93.4,
                          .ul = 41.0,
                          .ping = 12.3,
                          .jitter = 1.25,
                          .loaded_download = {.median = 20.0},
                          .loaded_upload = {.median = 30.0}});
    settle();
    const auto top = [&](const char* name) {
        const QWidget& figure = part<QWidget>(test_page(w), name);
        return figure.mapTo(&test_page(w), QPoint(0, 0)).y();
    };
    EXPECT_EQ(top("value_ping"), top("value_jitter"));
    EXPECT_EQ(top("value_dl"), top("value_ul"));
}

// A download ramping up to about 480 Mbit/s, as ticks of the engine: the same picture every run.
void feed_download(MainWindow& w) {
    ui::Gauge& gauge = gauge_of(w);
    gauge.start();
    double speed = 0;
    for (int i = 0; i < 120; ++i) {
        speed = 480 * (1 - std::exp(-i / 18.0)) + 25 * std::sin(i * 0.37);
        emit test_controller(w).ticked(
            {Phase::Download, speed, i / 120.0, i * 0.08, static_cast<std::uint64_t>(i) * 6000000});
    }
    gauge.stop();
    gauge.set_value(speed, true);
}

TEST_F(AppTest, ScreenshotsOfTheMainCardIdleAfterADownloadAndDuringATest) {
    for (const char* theme : {"Тёмная", "Светлая"}) {
        const QString suffix = std::string(theme) == "Тёмная" ? "-dark" : "-light";
        write_settings({{"theme", theme}, {"test_seconds", 10}, {"threads", 2}});
        MainWindow& w = start_app();
        TestController& tests = test_controller(w);
        ASSERT_TRUE(wait_for([&] { return !tests.servers().empty(); }));
        save_screenshot(main_card(w), "test-card-idle" + suffix);
        save_screenshot(&graph_of(w), "graph-idle" + suffix);

        feed_download(w);
        save_screenshot(main_card(w), "test-card-download" + suffix);
        save_screenshot(&graph_of(w), "graph-download" + suffix);

        tests.start();
        ASSERT_TRUE(wait_for([&] { return graph_of(w).points().size() >= 20; }, 20000));
        EXPECT_TRUE(part<QPushButton>(test_page(w), "cancel").isVisible());
        save_screenshot(main_card(w), "test-card-running" + suffix);
        tests.stop();
        ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 10000));
        app.reset();
    }
}

// Once the result is known the responsiveness under load stands beside the loaded latency: the
// lower phase's figure, nothing without one; the next run clears it.
TEST_F(AppTest, ResponsivenessStandsBesideTheLoadedLatencyOnceTheResultIsKnown) {
    const Responsiveness none{.probes = 2};
    const struct {
        const char* label;
        Responsiveness download, upload;
        const char* shown;
    } cases[] = {
        {"both phases",
         {30, 850.0, Confidence::High},
         {30, 912.0, Confidence::High},
         "Отзывчивость: 850 RPM"},
        {"the upload alone", none, {28, 140.4, Confidence::Low}, "Отзывчивость: 140 RPM"},
        {"no figure", none, none, ""},
    };
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    const QLabel& shown = part(test_page(w), "responsiveness");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        emit tests.started();
        EXPECT_EQ(shown.text(), "");
        emit tests.completed({.dl = 93.4,
                              .ul = 41.0,
                              .ping = 12.0,
                              .responsiveness_download = c.download,
                              .responsiveness_upload = c.upload});
        EXPECT_EQ(shown.text(), c.shown);
        EXPECT_TRUE(shown.isVisibleTo(&test_page(w)));
    }
    emit tests.completed({.dl = 93.4, .ul = 41.0, .responsiveness_download = cases[0].download});
    save_screenshot(
        test_page(w).findChild<MetricCards*>(),
        QString("metrics-responsiveness-%1").arg(w.colors().is_dark ? "dark" : "light"));
}

}  // namespace
}  // namespace mrv::app::test
