#include "app/pages/test_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/focus_ring.h"
#include "ui/gauge.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/speed_graph.h"
#include "ui/style.h"

namespace mrv::app {

QString server_pill_text(const std::optional<std::string>& name) {
    if (!name) return QStringLiteral("Оптимальный сервер  ›");
    QString text = name->empty() ? QStringLiteral("Сервер") : QString::fromStdString(*name);
    // Count characters, not UTF-16 units, so a name with emoji is cut where a reader expects.
    const QList<uint> chars = text.toUcs4();
    if (chars.size() > 34)
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), 33) + "…";
    return text + "  ›";
}

TestPage::TestPage(QWidget* parent, mrv::ui::Theme& theme) : QWidget(parent) {
    // The page takes the keyboard when it is shown: Enter or Space starts a test, Escape stops it.
    setFocusPolicy(Qt::StrongFocus);
    ui::FocusRing::exempt(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scrollbar would only clutter the page; the wheel still scrolls it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::set_themed_sheet(scroll, "QScrollArea { background: @bg; border: none; }");
    outer->addWidget(scroll);

    auto* body = new QWidget();
    body->setObjectName("testBody");
    ui::set_themed_sheet(body, "#testBody { background: @bg; }");
    scroll->setWidget(body);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    server_pill = new QPushButton(server_pill_text(std::nullopt), body);
    server_pill->setFixedHeight(38);
    server_pill->setFont(ui::font(11));
    server_pill->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(server_pill, ui::button_qss({.bg = "@surface",
                                                      .hover = "@surface2",
                                                      .fg = "@text",
                                                      .radius = 11,
                                                      .border = "@border",
                                                      .align = Qt::AlignLeft}));
    col->addSpacing(6);
    col->addWidget(server_pill);
    col->addSpacing(10);

    col->addWidget(build_main_card(body, theme));
    col->addSpacing(10);
    col->addWidget(build_metric_cards(body));
    col->addSpacing(10);

    lbl_sponsor = ui::plain_label(body, "", ui::font(9), "@muted");
    col->addWidget(lbl_sponsor);
    col->addSpacing(4);
    auto* note = ui::plain_label(body,
                                 "Замер выполняется напрямую с вашего компьютера.\n"
                                 "Результат можно сохранить в личном кабинете.",
                                 ui::font(8), "@muted");
    col->addWidget(note);
    col->addSpacing(8);
    col->addStretch(1);
}

QWidget* TestPage::build_main_card(QWidget* parent, mrv::ui::Theme& theme) {
    constexpr int CARD_RADIUS = 20;
    QWidget* card = ui::make_frame(parent, "mainCard", "@surface", CARD_RADIUS, "@border");
    card_layout_ = new QVBoxLayout(card);
    // Heights count from the card's outer edge; sideways everything stays inside its border.
    card_layout_->setContentsMargins(1, 4, 1, 0);
    card_layout_->setSpacing(0);

    gauge = new mrv::ui::Gauge(card, theme, {.size = {420, 232}});
    ui::keep_within_corners(gauge, CARD_RADIUS);  // it spans the card, 4 below its rounded top
    card_layout_->addWidget(gauge);
    graph = new mrv::ui::SpeedGraph(card, theme, {404, 74});
    auto* graph_row = new QHBoxLayout();
    graph_row->setContentsMargins(8, 0, 8, 0);
    graph_row->addWidget(graph);
    card_layout_->addLayout(graph_row);
    card_layout_->addSpacing(8);

    btn_start = new QPushButton("НАЧАТЬ ТЕСТ", card);
    btn_start->setFixedHeight(48);
    btn_start->setFont(ui::font(13, true));
    btn_start->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(
        btn_start,
        ui::button_qss({.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = 14}));
    auto* start_row = new QHBoxLayout();
    start_row->setContentsMargins(16, 0, 16, 0);
    start_row->addWidget(btn_start);
    card_layout_->addLayout(start_row);
    card_layout_->addSpacing(6);

    lbl_status = ui::plain_label(card, "Анонимный режим · ключи не нужны", ui::font(9), "@muted");
    lbl_status->setAlignment(Qt::AlignCenter);
    card_layout_->addWidget(lbl_status);
    card_layout_->addSpacing(12);

    btn_cancel = new QPushButton("Остановить", card);
    btn_cancel->setFixedHeight(34);
    btn_cancel->setFont(ui::font(10));
    btn_cancel->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(
        btn_cancel,
        ui::button_qss({.hover = "@surface2", .fg = "@danger", .radius = 10, .border = "@danger"}));
    btn_cancel->hide();
    return card;
}

void TestPage::show_cancel(bool shown) {
    if (shown == btn_cancel->isVisible()) return;
    if (shown) {
        // At the card's foot: 12 below the status line, 16 from the sides, 4 above the card's end.
        auto* row = new QHBoxLayout();
        row->setObjectName("cancelRow");
        row->setContentsMargins(16, 0, 16, 4);
        row->addWidget(btn_cancel);
        card_layout_->addLayout(row);
        btn_cancel->show();
    } else {
        btn_cancel->hide();
        for (int i = 0; i < card_layout_->count(); ++i) {
            QLayout* l = card_layout_->itemAt(i)->layout();
            if (l && l->objectName() == "cancelRow") {
                l->removeWidget(btn_cancel);
                delete card_layout_->takeAt(i);
                break;
            }
        }
    }
}

void TestPage::set_metric(const std::string& key, const QString& text) {
    metrics.at(key)->setText(text);
    const MetricCard& card = cards_.at(key);
    card.card->setAccessibleName(text == "—" ? card.caption + ": —"
                                             : card.caption + ": " + text + " " + card.unit);
}

void TestPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit start_requested();
            return;
        case Qt::Key_Escape:
            emit stop_requested();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TestPage::set_status(const QString& text, const QString& colour) {
    lbl_status->setText(text);
    ui::set_label_colour(lbl_status, colour);
}

QWidget* TestPage::build_metric_cards(QWidget* parent) {
    auto* grid_host = new QWidget(parent);
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(build_metric_card(grid_host, "ping", "PING", "мс", "@success"), 0, 0);
    grid->addWidget(build_metric_card(grid_host, "jitter", "JITTER", "мс", "@warning"), 0, 1);
    grid->addWidget(build_metric_card(grid_host, "dl", "ЗАГРУЗКА", "Мбит/с", "@accent"), 1, 0);
    grid->addWidget(build_metric_card(grid_host, "ul", "ОТДАЧА", "Мбит/с", "@purple"), 1, 1);
    return grid_host;
}

QWidget* TestPage::build_metric_card(QWidget* parent, const std::string& key,
                                     const QString& label_text, const QString& unit,
                                     const QString& colour) {
    QWidget* card =
        ui::make_frame(parent, QString::fromStdString("metric_" + key), "@surface", 14, "@border");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(0);
    QWidget* bar = ui::make_frame(card, QString::fromStdString("bar_" + key), colour, 2);
    bar->setFixedHeight(3);
    col->addWidget(bar);
    col->addSpacing(6);
    col->addWidget(ui::plain_label(card, label_text, ui::font(8, true), "@muted"));

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    QLabel* value = ui::plain_label(card, "—", ui::font(22, true), "@text");
    row->addWidget(value, 0, Qt::AlignBottom);
    QLabel* unit_label = ui::plain_label(card, " " + unit, ui::font(8), "@muted");
    unit_label->setContentsMargins(0, 7, 0, 4);
    row->addWidget(unit_label, 0, Qt::AlignBottom);
    row->addStretch(1);
    col->addLayout(row);
    metrics[key] = value;
    const QString caption = label_text.left(1) + label_text.mid(1).toLower();
    cards_[key] = {card, caption, unit};
    card->setAccessibleName(caption + ": —");
    if (key == "ping") {
        lbl_loaded = ui::plain_label(card, "", ui::font(8), "@muted");
        lbl_loaded->setObjectName("loaded_latency");
        col->addWidget(lbl_loaded);
    }
    return card;
}

}  // namespace mrv::app
