/*
 * Shows a speed test from start to result. The buttons and Escape only call the test controller;
 * its signals, wired in connect_tests(), drive the gauge, graph, metric cards and status line.
 * show_running() puts the page into its running state, and each way a run can end goes through
 * show_idle(), which undoes that. A finished result waits in pending_ until either a short delay
 * passes or its saved copy arrives; the first of the two emits result_ready, and a copy that comes
 * later goes out as result_saved.
 */
#include "app/pages/test_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/controllers/account_controller.h"
#include "app/controllers/schedule.h"
#include "app/controllers/test_controller.h"
#include "app/pages/metric_cards.h"
#include "site/figure_text.h"
#include "site/responsiveness_text.h"
#include "ui/focus_ring.h"
#include "ui/gauge.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/speed_graph.h"
#include "ui/style.h"
#include "ui/window_helpers.h"
#include "util/format.h"

namespace mrv::app {

namespace {

// Anything but Download counts as upload, here and in phase_name().
std::string phase_badge(Phase phase) {
    return phase == Phase::Download ? "ЗАГРУЗКА" : "ОТДАЧА";
}

QString phase_name(Phase phase) {
    return phase == Phase::Download ? "Загрузка" : "Отдача";
}

// The status line while no test has spoken yet: what becomes of the results.
const QString ANONYMOUS_LINE = QStringLiteral("Анонимный режим · ключи не нужны");
// show_mode_line() recognises this line and the anonymous one by their text, so no other status
// may use the same words.
const QString SIGNED_IN_LINE = QStringLiteral("Вы вошли · результаты сохраняются в профиле");

QString one_decimal(double value) {
    return QString::fromStdString(format_fixed(value, 1));
}

}  // namespace

// The full name for screen readers, without the arrow and the cut of server_pill_text(). No value
// stands for the automatic choice, an empty string for a server that has no name.
QString server_pill_name(const std::optional<std::string>& name) {
    if (!name) return QStringLiteral("Оптимальный сервер");
    return name->empty() ? QStringLiteral("Сервер") : QString::fromStdString(*name);
}

QString server_pill_text(const std::optional<std::string>& name) {
    if (!name) return QStringLiteral("Оптимальный сервер  ›");
    QString text = name->empty() ? QStringLiteral("Сервер") : QString::fromStdString(*name);
    // Count characters, not UTF-16 units, so a name with emoji is cut where a reader expects.
    const QList<uint> chars = text.toUcs4();
    // A name of 34 characters stays whole; one of 40 becomes its first 33 and an ellipsis, so the
    // text is never longer than 34 before the arrow is added.
    if (chars.size() > 34)
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), 33) + "…";
    return text + "  ›";
}

// The page must already stand in its window, because the Escape shortcut is bound to what window()
// returns here. connect_tests() comes last, when the widgets its handlers write to exist.
TestPage::TestPage(QWidget* parent, mrv::ui::Theme& theme, TestController& tests,
                   const AccountController& account)
    : QWidget(parent), tests_(tests), account_(account) {
    setObjectName("test_page");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // What the window's height does not hold scrolls, its scroll bar showing that there is more.
    QVBoxLayout* col = ui::scroll_column(this);
    QWidget* body = col->parentWidget();

    server_pill_ = new QPushButton(server_pill_text(std::nullopt), body);
    server_pill_->setObjectName("server_pill");
    server_pill_->setAccessibleName(server_pill_name(std::nullopt));
    server_pill_->setFixedHeight(38);
    server_pill_->setFont(ui::font(11));
    server_pill_->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(server_pill_, ui::button_qss({.bg = "@surface",
                                                       .hover = "@surface2",
                                                       .fg = "@text",
                                                       .radius = 11,
                                                       .border = "@border",
                                                       .align = Qt::AlignLeft}));
    col->addSpacing(6);
    col->addWidget(server_pill_);
    col->addSpacing(10);

    col->addWidget(build_main_card(body, theme));
    col->addSpacing(10);
    metrics_ = new MetricCards(body);
    col->addWidget(metrics_);
    col->addSpacing(10);

    // Empty until the controller reports the server list as loaded or failed.
    servers_line_ = ui::plain_label(body, "", ui::font(9), "@muted");
    servers_line_->setObjectName("servers_line");
    col->addWidget(servers_line_);
    col->addSpacing(4);
    auto* note = ui::plain_label(body,
                                 "Замер выполняется напрямую с вашего компьютера.\n"
                                 "Результат можно сохранить в личном кабинете.",
                                 ui::font(8), "@muted");
    col->addWidget(note);
    col->addSpacing(8);
    col->addStretch(1);
    connect(server_pill_, &QPushButton::clicked, this, &TestPage::server_picker_requested);
    connect(start_, &QPushButton::clicked, &tests_, &TestController::start);
    connect(cancel_, &QPushButton::clicked, &tests_, &TestController::stop);
    // Escape stops the test from anywhere in the window while one runs, also from another page.
    stop_key_ = new QShortcut(QKeySequence(Qt::Key_Escape), window());
    // Off while idle, so that Escape stays free for other uses in the window; show_running() and
    // show_idle() switch it.
    stop_key_->setEnabled(false);
    connect(stop_key_, &QShortcut::activated, &tests_, &TestController::stop);
    connect_tests();
}

// Fills gauge_, graph_, start_, status_ and cancel_, so it must run before the constructor
// connects the buttons.
QWidget* TestPage::build_main_card(QWidget* parent, mrv::ui::Theme& theme) {
    constexpr int CARD_RADIUS = 20;
    QWidget* card = ui::make_frame(parent, "mainCard", "@surface", CARD_RADIUS, "@border");
    card_layout_ = new QVBoxLayout(card);
    // Heights count from the card's outer edge; sideways everything stays inside its border.
    card_layout_->setContentsMargins(1, 4, 1, 0);
    card_layout_->setSpacing(0);

    gauge_ = new mrv::ui::Gauge(card, theme, {.size = {420, 232}});
    ui::keep_within_corners(gauge_, CARD_RADIUS);  // it spans the card, 4 below its rounded top
    card_layout_->addWidget(gauge_);
    graph_ = new mrv::ui::SpeedGraph(card, theme, {404, 74});
    graph_->setAccessibleName("График скорости");
    // Needs graph_ to be set. With no points yet, the phase passed in is not used.
    describe_graph({});
    auto* graph_row = new QHBoxLayout();
    graph_row->setContentsMargins(8, 0, 8, 0);
    graph_row->addWidget(graph_);
    card_layout_->addLayout(graph_row);
    card_layout_->addSpacing(8);

    start_ = new QPushButton("НАЧАТЬ ТЕСТ", card);
    start_->setObjectName("start");
    start_->setFixedHeight(48);
    start_->setFont(ui::font(13, true));
    start_->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(
        start_,
        ui::button_qss({.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = 14}));
    auto* start_row = new QHBoxLayout();
    start_row->setContentsMargins(16, 0, 16, 0);
    start_row->addWidget(start_);
    card_layout_->addLayout(start_row);
    card_layout_->addSpacing(6);

    // The first text depends on whether the user is signed in at this moment; later changes come
    // through show_mode_line().
    status_ = ui::plain_label(card, mode_line(), ui::font(9), "@muted");
    status_->setObjectName("status");
    status_->setAlignment(Qt::AlignCenter);
    card_layout_->addWidget(status_);
    card_layout_->addSpacing(12);

    cancel_ = new QPushButton("Остановить", card);
    cancel_->setObjectName("cancel");
    cancel_->setFixedHeight(34);
    cancel_->setFont(ui::font(10));
    cancel_->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(
        cancel_,
        ui::button_qss(
            {.hover = "@surface2", .fg = "@danger_text", .radius = 10, .border = "@danger"}));
    // Created hidden and in no layout; show_cancel() gives it a row only for the length of a run.
    cancel_->hide();
    return card;
}

// Calling it again with the same state does nothing, so one run cannot add two rows, and a second
// call of show_idle() is harmless.
void TestPage::show_cancel(bool shown) {
    // Visible to the page, not on screen: the run may end while another page shows.
    if (shown == cancel_->isVisibleTo(this)) return;
    if (shown) {
        // At the card's foot: 12 below the status line, 16 from the sides, 4 above the card's end.
        auto* row = new QHBoxLayout();
        // The name is how the hiding branch finds this row again among the card's items.
        row->setObjectName("cancelRow");
        row->setContentsMargins(16, 0, 16, 4);
        row->addWidget(cancel_);
        card_layout_->addLayout(row);
        cancel_->show();
    } else {
        cancel_->hide();
        for (int i = 0; i < card_layout_->count(); ++i) {
            QLayout* l = card_layout_->itemAt(i)->layout();
            if (l && l->objectName() == "cancelRow") {
                // The button leaves the row before the row is deleted, so it stays a child of the
                // card, ready for the next run. The row goes with its margins, and the card ends
                // 12 below the status line again.
                l->removeWidget(cancel_);
                delete card_layout_->takeAt(i);
                // Taking an item shifts the later ones, so the loop must not go on with its old
                // index.
                break;
            }
        }
    }
}

// The button that can be used now: stop during a run, otherwise start.
QWidget* TestPage::next_action() const {
    return cancel_->isVisibleTo(this) ? cancel_ : start_;
}

// Moves the focus only if `from` holds it in this window, so a user who is working elsewhere in
// the window is not pulled away.
void TestPage::pass_focus(QWidget* from, QWidget* to) {
    if (window()->focusWidget() == from) ui::FocusRing::hand_focus(to);
}

QString TestPage::mode_line() const {
    return account_.signed_in() ? SIGNED_IN_LINE : ANONYMOUS_LINE;
}

// Called on signing in and out. After a test the line holds a result or an error, matches neither
// text and is left alone.
void TestPage::show_mode_line() {
    // Only in place of the other mode's line: a test's status stays until the next test.
    if (status_->text() == ANONYMOUS_LINE || status_->text() == SIGNED_IN_LINE)
        set_status(mode_line(), "@muted");
}

// Sets text and colour together. Places that call setText() on the label directly keep the colour
// of the last status, which during a run is the muted one from show_running().
void TestPage::set_status(const QString& text, const QString& colour) {
    status_->setText(text);
    ui::set_label_colour(status_, colour);
}

void TestPage::connect_tests() {
    connect(&tests_, &TestController::catalogue_loaded, this, [this](std::size_t count) {
        servers_line_->setText(QString("Доступно серверов: %1").arg(count));
    });
    connect(&tests_, &TestController::catalogue_failed, this, [this](const QString& reason) {
        servers_line_->setText("Серверы недоступны: " + reason);
    });
    connect(&tests_, &TestController::server_selected, this, &TestPage::show_server);
    connect(&tests_, &TestController::kept_server_gone, this, [this] {
        set_status("Выбранный ранее сервер недоступен · выбран оптимальный", "@muted");
    });
    connect(&account_, &AccountController::signed_in_now, this, &TestPage::show_mode_line);
    connect(&account_, &AccountController::signed_out, this, &TestPage::show_mode_line);
    connect(&tests_, &TestController::started, this, &TestPage::show_running);
    // The page stays in its running state here; the buttons change back only when the run's end is
    // reported.
    connect(&tests_, &TestController::stopping, this,
            [this] { status_->setText("Останавливаем…"); });
    connect(&tests_, &TestController::ping_measured, this, &TestPage::show_ping);
    // Replaces the server search text that show_running() put on the gauge.
    connect(&tests_, &TestController::phase_started, this,
            [this](Phase phase) { gauge_->set_phase(phase_badge(phase)); });
    connect(&tests_, &TestController::ticked, this, &TestPage::show_tick);
    connect(&tests_, &TestController::phase_finished, this, &TestPage::show_phase_end);
    connect(&tests_, &TestController::completed, this, &TestPage::show_result);
    connect(&tests_, &TestController::result_saved, this, &TestPage::take_saved);
    connect(&tests_, &TestController::failed, this, &TestPage::show_failure);
    connect(&tests_, &TestController::broke_off, this, &TestPage::show_run_end);
}

// No server means the automatic choice, which both helpers put into words. The visible text may be
// cut, the accessible name is not.
void TestPage::show_server(const std::optional<Server>& server) {
    std::optional<std::string> name;
    if (server) name = server->name;
    server_pill_->setText(server_pill_text(name));
    server_pill_->setAccessibleName(server_pill_name(name));
}

// Reads the graph's points, so callers must add or clear them first. The check for no points also
// guards the dereference, since max_element() of an empty range returns its end.
void TestPage::describe_graph(const QString& phase) {
    QString text = "Замера ещё не было";
    const auto& points = graph_->points();
    if (!points.empty())
        text = phase + ", пик " +
               ui::qs(format_speed(*std::max_element(points.begin(), points.end())));
    // Ticks come through here again and again; an unchanged text is not set anew, so nothing is
    // announced for it.
    if (graph_->accessibleDescription() != text) graph_->setAccessibleDescription(text);
}

// The stop button is shown before the focus moves to it, as a hidden widget cannot hold the focus.
// Then the last run's figures are cleared, and the graph's description is renewed after its points
// are gone.
void TestPage::show_running() {
    show_cancel(true);
    // Before the start button is disabled, which would send the focus on to the navigation.
    pass_focus(start_, cancel_);
    start_->setEnabled(false);
    start_->setText("ТЕСТ ИДЁТ…");
    stop_key_->setEnabled(true);
    metrics_->clear();
    gauge_->start();
    graph_->clear();
    describe_graph({});
    gauge_->set_phase("ПОИСК СЕРВЕРА…");
    set_status("Подготовка…", "@muted");
}

// The reverse of show_running(), and again in a fixed order: the start button is enabled before it
// is handed the focus, and the focus leaves the stop button before that is hidden. The figures
// stay; callers decide what becomes of them.
void TestPage::show_idle() {
    start_->setEnabled(true);
    start_->setText("НАЧАТЬ ТЕСТ");
    stop_key_->setEnabled(false);
    pass_focus(cancel_, start_);
    show_cancel(false);
    gauge_->stop();
}

// Fills the two cards as soon as the ping is known; show_result() writes them again from the final
// record.
void TestPage::show_ping(const PingResult& ping) {
    metrics_->set(Metric::Ping, QString::fromStdString(format_ms(ping.ping)));
    metrics_->set(Metric::Jitter, one_decimal(ping.jitter));
}

// The point is added before the description is made, so that the peak includes this tick.
void TestPage::show_tick(const Tick& tick) {
    gauge_->animate_to(tick.mbps);
    graph_->add(tick.mbps);
    describe_graph(phase_name(tick.phase));
    gauge_->set_phase(phase_badge(tick.phase));
    // Data moved so far and whole seconds elapsed. Only the text changes, the colour stays.
    status_->setText(QString::fromStdString(format_bytes(tick.bytes) + " · " +
                                            format_fixed(tick.elapsed, 0) + " с"));
}

void TestPage::show_phase_end(const PhaseEnd& end) {
    const bool download = end.phase == Phase::Download;
    metrics_->set_speed(download ? Metric::Download : Metric::Upload, end.mbps);
    // The upload's figure comes with the result, the download's already.
    if (download)
        metrics_->set_loaded_latency(
            QString::fromStdString(loaded_latency_line(end.loaded.median, std::nullopt)));
}

// show_idle() runs first because it stops the gauge; the final download figure and the closing
// badge are set on it afterwards. The cards are all written from the record, also those filled
// during the run, so the page and the result agree.
void TestPage::show_result(const ResultRecord& result) {
    show_idle();
    metrics_->set_speed(Metric::Download, result.dl);
    metrics_->set_speed(Metric::Upload, result.ul);
    metrics_->set(Metric::Ping, QString::fromStdString(format_ms(result.ping)));
    metrics_->set(Metric::Jitter, one_decimal(result.jitter));
    metrics_->set_loaded_latency(QString::fromStdString(
        loaded_latency_line(result.loaded_download.median, result.loaded_upload.median)));
    // Without a figure the responsiveness is not set and stays as show_running() cleared it.
    if (const auto rpm = loaded_rpm(result.responsiveness_download, result.responsiveness_upload))
        metrics_->set_responsiveness(QString::fromStdString(responsiveness_line(*rpm)));
    gauge_->set_value(result.dl, true);
    gauge_->set_phase("ГОТОВО");
    status_->setText(
        QString::fromStdString(format_speed(result.dl) + " ↓ · " + format_speed(result.ul) + " ↑"));
    // Takes the place of any earlier pending result, so an answer that arrives from now on is
    // joined to this one.
    pending_ = Pending{.result = result};
    // Gives the saved copy a chance to arrive first, so that result_ready can carry it. With the
    // page as its receiver, the timer does nothing once the page is destroyed.
    QTimer::singleShot(schedule::RESULT_DIALOG_DELAY, this, &TestPage::show_pending_result);
    ui::play_sound("done");
}

// Shows the reason in the status line and leaves the figures gathered so far in place.
void TestPage::show_failure(const QString& text) {
    show_idle();
    set_status(text, "@danger_text");
}

// A failed run keeps the figures it reached; any other end wipes gauge, graph and cards. The gauge
// is stopped by show_idle() before it is reset.
void TestPage::show_run_end(RunEnd end) {
    show_idle();
    if (end == RunEnd::Failed) {
        set_status("Замер не выполнен", "@danger_text");
        return;
    }
    // Nothing of a stopped run stays but the line that says so.
    gauge_->reset();
    graph_->clear();
    metrics_->clear();
    set_status("Замер остановлен", "@muted");
}

// An answer with no result waiting is dropped. If it comes before the delay is over, the result is
// shown at once together with it, and the timer later finds it already shown.
void TestPage::take_saved(const SavedMeasurement& saved) {
    if (!pending_) return;
    pending_->saved = saved;
    // Only the dialog of this result takes the answer; one still open from an earlier test would
    // otherwise link to the new measurement.
    if (pending_->shown)
        emit result_saved(saved);
    else
        show_pending_result();
}

void TestPage::show_pending_result() {
    if (!pending_ || pending_->shown) return;
    // Set before the signal goes out: a receiver may open a dialog with its own event loop, and
    // the timer or a saved copy arriving during it must find the result marked as shown.
    pending_->shown = true;
    emit result_ready(pending_->result, pending_->saved);
}

}  // namespace mrv::app
