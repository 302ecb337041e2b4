#include "app/pages/local_results_view.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/history_page.h"
#include "app/pages/results_chart.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/format.h"

namespace mrv::app {
namespace {

HistoryCard local_card(const LocalResult& r) {
    const QString date =
        QDateTime::fromSecsSinceEpoch(r.record.timestamp).toString("dd.MM.yyyy HH:mm");
    const QString title = r.record.server.empty() ? "Замер" : ui::qs(r.record.server);
    return {date, title,
            ui::qs("↓ " + format_fixed(r.record.dl, 1) + "  ↑ " + format_fixed(r.record.ul, 1) +
                   "  ·  ping " + format_ms(r.record.ping) + " мс")};
}

}  // namespace

LocalResultsView::LocalResultsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->setContentsMargins(0, 18, 0, 6);
    heading->addWidget(ui::plain_label(this, "На этом компьютере", ui::font(13, true), "@text"), 1);
    const ui::ButtonLook small{
        .hover = "@surface2", .fg = "@accent", .radius = 8, .border = "@border"};
    btn_export = ui::make_button(this, "Экспорт", small, 28, ui::font(9));
    btn_clear = ui::make_button(
        this, "Очистить", {.hover = "@surface2", .fg = "@danger", .radius = 8, .border = "@border"},
        28, ui::font(9));
    btn_export->setObjectName("local_export");
    btn_clear->setObjectName("local_clear");
    heading->addWidget(btn_export);
    heading->addSpacing(6);
    heading->addWidget(btn_clear);
    column->addLayout(heading);
    connect(btn_export, &QPushButton::clicked, this, &LocalResultsView::export_requested);
    connect(btn_clear, &QPushButton::clicked, this, &LocalResultsView::clear_requested);

    QWidget* frame = ui::make_frame(this, "localChart", "@surface", 12, "@border");
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(6, 6, 6, 4);
    chart = new ResultsChart(frame);
    inside->addWidget(chart);
    ui::add_padded(column, frame, {1, 0, 1, 6});

    note_ = ui::plain_label(this, "", ui::font(10), "@muted");
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignHCenter);
    // Its space is its own, so that hidden it leaves no gap.
    note_->setContentsMargins(0, 10, 0, 10);
    ui::add_padded(column, note_, {});
    list_ = new QVBoxLayout();
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    column->addLayout(list_);
    btn_more = ui::make_button(
        this, "Показать ещё",
        {.bg = "@surface", .hover = "@surface2", .fg = "@text", .radius = 10, .border = "@border"},
        34, ui::font(10));
    btn_more->setObjectName("local_more");
    connect(btn_more, &QPushButton::clicked, this, [this] { emit more_requested(shown_); });
    ui::add_padded(column, btn_more, {1, 6, 1, 6});
    btn_more->hide();
}

void LocalResultsView::show_page(const LocalResultsPage& page) {
    if (page.offset == 0) {
        while (QLayoutItem* item = list_->takeAt(0)) {
            if (QLayout* row = item->layout())
                while (QLayoutItem* inner = row->takeAt(0)) {
                    delete inner->widget();
                    delete inner;
                }
            delete item;
        }
        shown_ = 0;
        std::vector<ChartPoint> points;
        for (auto it = page.recent.rbegin(); it != page.recent.rend(); ++it)
            points.push_back({it->record.timestamp, it->record.dl, it->record.ul});
        chart->set_points(std::move(points));
    }
    for (const LocalResult& result : page.results) {
        auto* row = new QVBoxLayout();
        row->setContentsMargins(1, 3, 1, 3);
        row->addWidget(history_card_widget(this, local_card(result)));
        list_->addLayout(row);
    }
    shown_ = page.offset + static_cast<int>(page.results.size());

    const bool empty = shown_ == 0;
    note_->setText(
        !page.error.empty()
            ? QString("Не удалось прочитать результаты: %1").arg(QString::fromStdString(page.error))
        : empty ? QString("Здесь появятся ваши замеры.")
                : QString());
    note_->setVisible(empty || !page.error.empty());
    btn_more->setVisible(shown_ < page.total);
    btn_export->setEnabled(!empty);
    btn_clear->setEnabled(!empty);
}

}  // namespace mrv::app
