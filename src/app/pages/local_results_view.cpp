/*
 * Shows the stored runs as a chart and a list of cards that grows page by page, and hands export
 * and deletion to the controller. Loading comes in two halves: reload() or the "more" button asks
 * the controller for results from an offset, and its loaded signal brings the page to show_page,
 * which updates the chart, list, note and buttons. shown_ joins the halves, as the count listed so
 * far and the offset of the next request. Construction loads nothing, so the first page needs a
 * reload(). The outcome of an export, or a failed deletion, returns as a signal and ends in a
 * toast.
 */
#include "app/pages/local_results_view.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/controllers/local_results_controller.h"
#include "app/desktop.h"
#include "app/pages/date_text.h"
#include "app/pages/history_page.h"
#include "app/pages/results_chart.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "ui/toast.h"
#include "util/format.h"

namespace mrv::app {
namespace {

// The timestamp is taken as seconds since the Unix epoch. A result without a server name gets the
// title "Замер", so the card is never left untitled.
HistoryCard local_card(const LocalResult& r) {
    const QString date =
        date_text(std::chrono::sys_seconds(std::chrono::seconds(r.record.timestamp)));
    const QString title = r.record.server.empty() ? "Замер" : ui::qs(r.record.server);
    return {date, title,
            ui::qs("↓ " + format_speed(r.record.dl) + "  ↑ " + format_speed(r.record.ul) +
                   "  ·  ping " + format_ms(r.record.ping) + " мс")};
}

}  // namespace

// Both references are kept, so the controller too must live as long as the view can call it. The
// view is the receiver or context of every connection made here, so they end with it.
LocalResultsView::LocalResultsView(LocalResultsController& results, const Desktop& desktop,
                                   QWidget* parent)
    : QWidget(parent), results_(results), desktop_(desktop) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout();
    heading->setContentsMargins(0, 18, 0, 6);
    // The stretch of 1 gives the heading the spare width and pushes the two buttons to the right
    // edge.
    heading->addWidget(ui::plain_label(this, "На этом компьютере", ui::font(13, true), "@text"), 1);
    const ui::ButtonLook small{
        .hover = "@surface2", .fg = "@accent", .radius = 8, .border = "@border"};
    export_ = ui::make_button(this, "Экспорт", small, 28, ui::font(9));
    clear_ = ui::make_button(
        this, "Очистить",
        {.hover = "@surface2", .fg = "@danger_text", .radius = 8, .border = "@border"}, 28,
        ui::font(9));
    export_->setObjectName("local_export");
    clear_->setObjectName("local_clear");
    heading->addWidget(export_);
    heading->addSpacing(6);
    heading->addWidget(clear_);
    column->addLayout(heading);
    connect(export_, &QPushButton::clicked, this, &LocalResultsView::export_results);
    connect(clear_, &QPushButton::clicked, this, &LocalResultsView::clear_results);

    QWidget* frame = ui::make_frame(this, "localChart", "@surface", 12, "@border");
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(6, 6, 6, 4);
    chart_ = new ResultsChart(frame);
    chart_->setObjectName("local_chart");
    inside->addWidget(chart_);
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
    more_ = ui::make_button(
        this, "Показать ещё",
        {.bg = "@surface", .hover = "@surface2", .fg = "@text", .radius = 10, .border = "@border"},
        34, ui::font(10));
    more_->setObjectName("local_more");
    // shown_ is read at the click, not when connecting, so each request starts right after the
    // last result listed.
    connect(more_, &QPushButton::clicked, this, [this] { results_.load(shown_); });
    ui::add_padded(column, more_, {1, 6, 1, 6});
    // Hidden until show_page learns from a page's total that there is more to load.
    more_->hide();

    connect(&results_, &LocalResultsController::loaded, this, &LocalResultsView::show_page);
    // isVisibleTo(window()) holds for a view that is current in a hidden window as well, where
    // isVisible() would not, so such a view still follows the change.
    connect(&results_, &LocalResultsController::list_changed, this, [this] {
        // Only while the page is the one shown; showing it loads afresh anyway.
        if (isVisibleTo(window())) reload();
    });
    connect(&results_, &LocalResultsController::exported, this, [this](const QString& file) {
        toast("Экспорт готов", QFileInfo(file).fileName(), ui::ToastKind::Success);
    });
    connect(&results_, &LocalResultsController::export_failed, this, [this](const QString& error) {
        toast("Не удалось экспортировать", error, ui::ToastKind::Error);
    });
    connect(&results_, &LocalResultsController::clear_failed, this, [this](const QString& error) {
        toast("Не удалось очистить", error, ui::ToastKind::Error);
    });
}

void LocalResultsView::reload() {
    results_.load(0);
}

void LocalResultsView::export_results() {
    // An empty path means that no file was chosen, and then nothing is exported.
    const QString file = desktop_.choose_export_file(window());
    if (!file.isEmpty()) results_.export_to(file);
}

void LocalResultsView::clear_results() {
    if (desktop_.confirm(window(), "Удалить все результаты, сохранённые на этом компьютере?"))
        results_.clear();
}

void LocalResultsView::toast(const QString& title, const QString& message, ui::ToastKind kind) {
    new ui::Toast(window(), title, message, kind);
}

void LocalResultsView::clear_list() {
    // takeAt hands each item over to the caller, who must delete it. Deleting a row's layout would
    // leave its card on screen, since a layout does not own its widgets, so the card is deleted
    // first.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QLayout* row = item->layout())
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        delete item;
    }
    // The count falls with the list; show_page sets it again from the page it adds.
    shown_ = 0;
}

void LocalResultsView::show_page(const LocalResultsPage& page) {
    if (page.offset == 0) {
        clear_list();
        // The chart is fed only by a first page, as later pages merely lengthen the list. The
        // recent runs are handed over in reverse: timestamps 30, 20, 10 reach the chart as 10, 20,
        // 30.
        std::vector<ChartPoint> points;
        for (auto it = page.recent.rbegin(); it != page.recent.rend(); ++it)
            points.push_back({it->record.timestamp, it->record.dl, it->record.ul});
        chart_->set_points(std::move(points));
    }
    for (const LocalResult& result : page.results) {
        auto* row = new QVBoxLayout();
        row->setContentsMargins(1, 3, 1, 3);
        row->addWidget(history_card_widget(this, local_card(result)));
        list_->addLayout(row);
    }
    // With offset 40, 5 results and a total of 45, shown_ becomes 45 and the "more" button goes;
    // after the page before it, 40 < 45 kept it visible.
    shown_ = page.offset + static_cast<int>(page.results.size());

    // Empty refers to the whole list, not to this page: a later page that brings nothing but an
    // error leaves export and deletion enabled. The error text takes precedence over the hint for
    // an empty list.
    const bool empty = shown_ == 0;
    note_->setText(
        !page.error.empty()
            ? QString("Не удалось прочитать результаты: %1").arg(QString::fromStdString(page.error))
        : empty ? QString("Здесь появятся ваши замеры.")
                : QString());
    note_->setVisible(empty || !page.error.empty());
    more_->setVisible(shown_ < page.total);
    export_->setEnabled(!empty);
    clear_->setEnabled(!empty);
}

}  // namespace mrv::app
