// The test page's main card in the real window: where the stop button stands, and the gauge and
// the graph filling the card's width.

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/test_page.h"
#include "app_site.h"
#include "ui/drawing.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"

namespace mrv::app::test {
namespace {

// Lets every pending layout run, nested ones included.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
}

QWidget* main_card(const ClientApp& w) {
    return w.test_page->findChild<QWidget*>("mainCard");
}

TEST_F(AppTest, StopButtonStandsTwelveBelowTheStatusLineAndFourAboveTheCardsEnd) {
    ClientApp& w = start_app();
    TestPage& page = *w.test_page;
    QWidget* card = main_card(w);
    auto top = [&](const QWidget* x) { return x->mapTo(card, QPoint(0, 0)).y(); };
    auto bottom = [&](const QWidget* x) { return top(x) + x->height(); };

    page.show_cancel(true);
    settle();
    EXPECT_EQ(top(page.btn_cancel) - bottom(page.lbl_status), 12);
    EXPECT_EQ(card->height() - bottom(page.btn_cancel), 4);

    page.show_cancel(false);
    settle();
    EXPECT_EQ(card->height() - bottom(page.lbl_status), 12);
}

TEST_F(AppTest, GaugeAndGraphSpanTheMainCardOfAWiderWindow) {
    write_settings({{"theme", "Тёмная"}});
    ClientApp& w = start_app();
    w.resize(700, 780);
    settle();
    const TestPage& page = *w.test_page;
    QWidget* card = main_card(w);
    ASSERT_GT(card->width(), 600);
    // Inside the card's one-pixel border, the graph 8 further in.
    EXPECT_EQ(page.gauge->x(), 1);
    EXPECT_EQ(page.gauge->width(), card->width() - 2);
    EXPECT_EQ(page.graph->x(), 1 + 8);
    EXPECT_EQ(page.graph->width(), card->width() - 2 * (1 + 8));

    // Beside the drawn dial and chart their own surface runs on, in no colour of the card's.
    const QImage shot = card->grab().toImage();
    const QRgb surface = mrv::ui::hex_rgba(w.tm.palette().surface).rgb();
    const int gauge_y = page.gauge->y() + page.gauge->height() / 2;
    const int graph_y = page.graph->y() + page.graph->height() / 2;
    for (const QPoint at : {QPoint(3, gauge_y), QPoint(card->width() - 4, gauge_y),
                            QPoint(11, graph_y), QPoint(card->width() - 12, graph_y)})
        EXPECT_EQ(shot.pixel(at), surface) << at.x() << ", " << at.y();
    // Flush with the card's border, the gauge still leaves the card's top corners round.
    EXPECT_NE(shot.pixel(2, page.gauge->y() + 1), surface);
}

}  // namespace
}  // namespace mrv::app::test
