// Texts that come from the site, a test server or an error are shown as they are: markup in them
// is text to read, never formatting or images.

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/controllers/test_controller.h"
#include "app/dialogs/result_dialog.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "ui/toast.h"

namespace mrv::app::test {
namespace {

// Feeds one marked-up string through the window's controllers, its failure signal and a result
// dialog, then checks each label it ends up in. Every case triggers its own text and returns the
// label to inspect. The shared loop first checks that the label's text still holds the tags, then
// measures the drawn ink, because the stored text stays the same even when a label renders it as
// formatting.
const std::string MARKUP = "<ui::font color=red size=6>МТС</ui::font>";

// How wide the label's text is drawn: the span of the columns its ink reaches.
int ink_width(QLabel* label) {
    QImage img(label->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the image transparent behind the text, so opaque
    // pixels can be taken for ink.
    label->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // The bounds start crossed: a label 200 pixels wide that draws nothing gives -1 - 200 + 1 =
    // -200, which fails the width check.
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 64) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right - left + 1;
}

QLabel* label_reading(const QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

TEST_F(AppTest, OutsideTextsShowTheirMarkupAsText) {
    MainWindow& w = start_app();
    const QString markup = QString::fromStdString(MARKUP);
    ResultDialog* result = nullptr;
    // Opens the dialog on first use and keeps it in `result`, so both result cases read the same
    // one.
    auto result_label = [&](const char* name) {
        if (!result) {
            const SavedMeasurement saved{.provider = MARKUP, .assessment = MARKUP};
            result = show_result(w, {.dl = 93.44, .ul = 41.0, .ping = 12.3, .jitter = 1.25}, saved);
        }
        return result->findChild<QLabel*>(name);
    };
    struct Case {
        const char* what;
        std::function<QLabel*()> show;
    };
    const Case cases[] = {
        {"location line",
         [&] {
             test_controller(w).apply_location(Geo{.provider_name = MARKUP, .city = "Омск"});
             return w.findChild<QLabel*>("geo");
         }},
        {"server count line",
         [&] {
             test_controller(w).apply_catalogue({{}, MARKUP});
             return test_page(w).findChild<QLabel*>("servers_line");
         }},
        {"status line",
         [&] {
             emit test_controller(w).failed(QString::fromStdString(MARKUP));
             return test_page(w).findChild<QLabel*>("status");
         }},
        {"toast",
         [&] {
             emit test_controller(w).failed(QString::fromStdString(MARKUP));
             const QList<ui::Toast*> toasts = w.findChildren<ui::Toast*>();
             return toasts.isEmpty() ? nullptr : label_reading(toasts.last(), markup);
         }},
        {"result place line", [&] { return result_label("place"); }},
        {"result assessment", [&] { return result_label("assessment"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLabel* label = c.show();
        ASSERT_NE(label, nullptr);
        // Contains, not equals: a line may put other words around the outside text.
        ASSERT_TRUE(label->text().contains(markup)) << label->text().toStdString();
        // Lets pending layout requests run, since ink_width draws the label at its current size.
        QCoreApplication::sendPostedEvents();
        // Read as markup, the tags vanish and "МТС" alone is drawn, large.
        const int literal = QFontMetrics(label->font()).horizontalAdvance(label->text());
        // The tenth of slack covers side bearings and faint edges: a text 300 wide needs 270
        // pixels of ink.
        EXPECT_GE(ink_width(label), literal * 9 / 10) << label->text().toStdString();
    }
}

}  // namespace
}  // namespace mrv::app::test
