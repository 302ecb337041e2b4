/*
 * Shows one provider as a dialog: its name, rating, average figures and a button for its page on
 * the site. The constructor keeps the record, builds every widget from it, presents the dialog
 * and, after a delay, asks for the details through detail_wanted. The dialog fetches and opens
 * nothing here: the details and the site page are requests to whoever is connected, and both carry
 * the id that provider_id reads.
 */
#include "app/provider_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "app/dialog_frame.h"
#include "app/figure_text.h"
#include "app/page_parts.h"
#include "app/shell_theme.h"
#include "app/style.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

// "—" stands alone: a unit after it would read as a measured value.
QString with_unit(const std::string& figure_text, const char* unit) {
    return figure_text == "—" ? qs(figure_text) : qs(figure_text + unit);
}

}  // namespace

// The id is cut to a whole number, so 7.9 gives 7. It is 0 when figure() yields nothing, and the
// detail request and the page path then carry that 0.
long long provider_id(const Json& entry) {
    const auto id = figure(entry, "id");
    return id ? static_cast<long long>(std::trunc(*id)) : 0;
}

// A record that is not a JSON object becomes an empty object, so the lookups by member name below
// always have an object to read.
ProviderDialog::ProviderDialog(QWidget* window, Json entry)
    : QDialog(window), entry_(entry.is_object() ? std::move(entry) : Json::object()) {
    const std::string name = display_member_text(entry_, "name");
    dress_dialog(this, name.empty() ? "Оператор" : qs(name), "provider_dialog", {WIDTH, HEIGHT});
    build();
    present_dialog(this, window, false);
    // A signal sent straight from the constructor would reach nobody, since no one can have
    // connected yet. With `this` as context the timer does nothing once the dialog is destroyed.
    QTimer::singleShot(DETAIL_DELAY_MS, this, [this] { emit detail_wanted(provider_id(entry_)); });
}

void ProviderDialog::build() {
    using mrv::app::font;  // QWidget::font() would hide the shell's font helper
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* name =
        plain_label(this, qs(display_member_text(entry_, "name")), font(20, true), "@text");
    name->setObjectName("name");
    name->setWordWrap(true);
    // With word wrap on, the fixed width makes a long name grow downwards instead of widening the
    // dialog's column.
    name->setFixedWidth(350);
    add_padded(column, name, {22, 20, 22, 4}, Qt::AlignLeft);
    QLabel* rating = plain_label(this,
                                 qs("Рейтинг " + sent_figure(entry_, "rating") +
                                    " из 5 · отзывов " + sent_figure(entry_, "review_count")),
                                 font(10), "@muted");
    rating->setObjectName("rating");
    add_padded(column, rating, {22, 0, 22, 0}, Qt::AlignLeft);
    add_padded(column, figures_card(), {22, 16, 22, 16});

    QPushButton* open = make_button(this, "Открыть на сайте", accent_look(10), 40, font(11, true));
    connect(open, &QPushButton::clicked, this, [this] { emit site_page_requested(page_path()); });
    add_padded(column, open, {22, 0, 22, 0});
    column->addStretch(1);
}

QWidget* ProviderDialog::figures_card() {
    struct Row {
        const char* caption;
        QString value;
        const char* colour;
    };
    const Row rows[] = {
        {"Средняя загрузка", with_unit(fixed_figure(entry_, "avg_download", 1), " Мбит/с"),
         "@accent"},
        {"Средняя отдача", with_unit(fixed_figure(entry_, "avg_upload", 1), " Мбит/с"), "@purple"},
        {"Средний ping", with_unit(fixed_figure(entry_, "avg_ping", 0), " мс"), "@success"},
        {"Замеров", qs(fixed_figure(entry_, "measurement_count", 0)), "@warning"},
    };
    QWidget* card = make_frame(this, "figuresCard", "@surface", 14, "@border");
    auto* column = new QVBoxLayout(card);
    // Each row keeps 7 above and below itself, the first and last from the card's edges too.
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout();
        line->setContentsMargins(0, 7, 0, 7);
        line->addWidget(plain_label(card, row.caption, mrv::app::font(10), "@muted"));
        line->addStretch(1);
        QLabel* value = plain_label(card, row.value, mrv::app::font(11, true), row.colour);
        value->setObjectName("figure");
        line->addWidget(value);
        column->addLayout(line);
    }
    return card;
}

// Only the path, without the site's address: id 7 gives "/provider/?id=7".
std::string ProviderDialog::page_path() const {
    return "/provider/?id=" + std::to_string(provider_id(entry_));
}

}  // namespace mrv::app
