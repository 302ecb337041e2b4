/*
 * Builds the card once from its own copy of a ranking entry and never refreshes it. The
 * constructor fills the layout, fits the height to it and only then presents the dialog. After
 * that the card only reports outward by signals: a delayed request for the provider's detail, and
 * the page path when the button is clicked. Missing averages go through the figure helpers as
 * absent values, not as zeros.
 */
#include "app/dialogs/provider_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "site/figure_text.h"
#include "ui/dialog_frame.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"

namespace mrv::app {
namespace {

// "—" stands alone: a unit after it would read as a measured value.
QString with_unit(const std::string& figure_text, const char* unit) {
    // A figure such as "23" with " мс" becomes "23 мс"; the dash is matched as the whole text, so
    // it must arrive without spaces around it.
    return figure_text == "—" ? ui::qs(figure_text) : ui::qs(figure_text + unit);
}

// Turns a span into the bare number the figure helpers take, 12.6 ms into 12.6. An absent span
// stays absent, so it cannot pass for a ping of 0.
std::optional<double> in_ms(std::optional<std::chrono::duration<double, std::milli>> span) {
    if (!span) return std::nullopt;
    return span->count();
}

}  // namespace

ProviderDialog::ProviderDialog(QWidget* window, ProviderEntry entry)
    : QDialog(window), entry_(std::move(entry)) {
    // A provider without a name still gets a window title; the name label inside is then simply
    // empty.
    ui::dress_dialog(this, entry_.name.empty() ? "Оператор" : ui::qs(entry_.name),
                     "provider_dialog", {WIDTH, HEIGHT});
    build();
    ui::fit_height(this);
    ui::present_dialog(this, window);
    // The dialog is the timer's context object, so a card destroyed within the delay takes the
    // pending request with it.
    QTimer::singleShot(DETAIL_DELAY, this, [this] { emit detail_wanted(entry_.id); });
}

void ProviderDialog::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* name = ui::plain_label(this, ui::qs(entry_.name), ui::font(20, true), "@text");
    name->setObjectName("name");
    name->setWordWrap(true);
    // With 22 of padding on both sides this makes 394, which fits the card's width of 400; longer
    // names wrap.
    name->setFixedWidth(350);
    ui::add_padded(column, name, {22, 20, 22, 4}, Qt::AlignLeft);
    QLabel* rating = ui::plain_label(this,
                                     ui::qs("Рейтинг " + plain_figure(entry_.rating) +
                                            " из 5 · отзывов " + plain_figure(entry_.review_count)),
                                     ui::font(10), "@muted");
    rating->setObjectName("rating");
    ui::add_padded(column, rating, {22, 0, 22, 0}, Qt::AlignLeft);
    ui::add_padded(column, figures_card(), {22, 16, 22, 16});

    QPushButton* open =
        ui::make_button(this, "Открыть на сайте", ui::accent_look(10), 40, ui::font(11, true));
    connect(open, &QPushButton::clicked, this, [this] { emit site_page_requested(page_path()); });
    ui::add_padded(column, open, {22, 0, 22, 0});
    column->addStretch(1);
}

QWidget* ProviderDialog::figures_card() {
    struct Row {
        const char* caption;
        QString value;
        const char* colour;
    };
    // The values are finished texts by now, so the loop below treats speeds, ping and count alike.
    // The zero asks for no decimals in the ping and the count.
    const Row rows[] = {
        {"Средняя загрузка", ui::qs(speed_figure(entry_.avg_download)), "@accent"},
        {"Средняя отдача", ui::qs(speed_figure(entry_.avg_upload)), "@purple_text"},
        {"Средний ping", with_unit(fixed_figure(in_ms(entry_.avg_ping), 0), " мс"),
         "@success_text"},
        {"Замеров", ui::qs(fixed_figure(entry_.measurement_count, 0)), "@warning_text"},
    };
    QWidget* card = ui::make_frame(this, "figuresCard", "@surface", 14, "@border");
    auto* column = new QVBoxLayout(card);
    // Each row keeps 7 above and below itself, the first and last from the card's edges too.
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout();
        line->setContentsMargins(0, 7, 0, 7);
        line->addWidget(ui::plain_label(card, row.caption, mrv::ui::font(10), "@muted"));
        line->addStretch(1);
        QLabel* value = ui::plain_label(card, row.value, mrv::ui::font(11, true), row.colour);
        // The four value labels share this name; a search by name returns them all, not one
        // particular figure.
        value->setObjectName("figure");
        line->addWidget(value);
        column->addLayout(line);
    }
    return card;
}

std::string ProviderDialog::page_path() const {
    // An id of 42 gives "/provider/?id=42"; the host is left for the receiver of the signal to
    // add.
    return "/provider/?id=" + std::to_string(entry_.id);
}

}  // namespace mrv::app
