// The test page's main card in the real window: where the stop button stands.

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/test_page.h"
#include "app_site.h"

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

}  // namespace
}  // namespace mrv::app::test
