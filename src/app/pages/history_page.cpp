/*
 * Shows the account's measurements above the results kept on this computer. refresh() reloads both
 * and gives the account's load a fresh ticket; the reply comes back as a signal, and one with
 * another ticket is ignored. The upper part is a single slot whose view is replaced whole by a
 * note, the cards or the sign-in card. The two parts meet in one place: the note for an empty
 * account depends on how many local results are shown, so it is drawn again when those arrive.
 */
#include "app/pages/history_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/controllers/account_controller.h"
#include "app/controllers/local_results_controller.h"
#include "app/pages/date_text.h"
#include "app/pages/local_results_view.h"
#include "site/figure_text.h"
#include "site/site_time.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/utf8.h"

namespace mrv::app {

// The title is the provider, else the city, else "Замер": an empty provider with city "Казань"
// gives "Казань". A date that cannot be parsed is shown as received, cut by utf8_prefix() to 16,
// so a long text cannot stretch the card.
HistoryCard history_card(const HistoryEntry& m, const QTimeZone& zone) {
    std::string title = m.provider;
    if (title.empty()) title = m.city;
    if (title.empty()) title = "Замер";
    const std::optional<std::chrono::sys_seconds> moment = parse_site_time(m.date);
    return {moment ? date_text(*moment, zone) : ui::qs(utf8_prefix(m.date, 16)), ui::qs(title),
            ui::qs("↓ " + speed_figure(m.download) + "  ↑ " + speed_figure(m.upload) +
                   "  ·  ping " + ms_figure(m.ping) + " мс")};
}

// Builds the frame and the connections but loads nothing; the slot stays empty until refresh() is
// called.
HistoryPage::HistoryPage(AccountController& account, LocalResultsController& local_results,
                         const Desktop& desktop, QWidget* parent)
    : QWidget(parent), account_(account), content_(nullptr) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = ui::scroll_column(this);
    QWidget* body = column->parentWidget();
    ui::add_padded(column, ui::plain_label(body, "История замеров", ui::font(19, true), "@text"),
                   {0, 6, 0, 0}, Qt::AlignLeft);
    ui::add_padded(
        column,
        ui::plain_label(body, "Результаты, сохранённые в вашем аккаунте", ui::font(9), "@muted"),
        {}, Qt::AlignLeft);
    auto* area = new QWidget(body);
    area->setObjectName("site_history");
    ui::add_padded(column, area, {0, 10, 0, 0});
    local_ = new LocalResultsView(local_results, desktop, body);
    ui::add_padded(column, local_, {});
    column->addStretch(1);
    // The slot could not be set up in the initialiser list, since the widget it fills is created
    // only in this body. The area keeps its place above the local results whatever view is put
    // into it.
    content_ = ui::ViewSlot(area);

    connect(&account_, &AccountController::history_loaded, this, &HistoryPage::show_measurements);
    connect(&account_, &AccountController::session_refused, this,
            &HistoryPage::end_refused_session);
    connect(&account_, &AccountController::signed_out, this, &HistoryPage::refresh);
    // After the view below has counted them (connected in its constructor, before this).
    connect(&local_results, &LocalResultsController::loaded, this, [this] {
        if (account_empty_) show_empty_account();
    });
}

// The flag is cleared before the local reload: left set, the local results' arrival would draw the
// empty-account note over "Загрузка…".
void HistoryPage::refresh() {
    account_empty_ = false;
    local_->reload();
    if (!account_.signed_in()) {
        show_signed_out();
        return;
    }
    note("Загрузка…", 20);
    // Stored before the request goes out, so that even a reply delivered during the call finds its
    // ticket. It also makes replies to earlier loads stale.
    load_ticket_ = ui::new_ticket();
    account_.load_history(load_ticket_);
}

// An empty list is remembered as well as drawn, because the local results may arrive later and
// change which note fits. Otherwise the cards follow the order of the list.
void HistoryPage::show_measurements(const std::vector<HistoryEntry>& measurements, int load) {
    if (load != load_ticket_) return;
    if (measurements.empty()) {
        account_empty_ = true;
        show_empty_account();
        return;
    }
    content_.replace([&](QWidget* view) {
        auto* column = static_cast<QVBoxLayout*>(view->layout());
        for (const HistoryEntry& m : measurements)
            ui::add_padded(column, history_card_widget(view, history_card(m)), {1, 3, 1, 3});
    });
}

// With 3 local results shown the note speaks of the account alone; with 0 it says the whole
// history is empty and suggests a first test.
void HistoryPage::show_empty_account() {
    note(local_->shown() > 0 ? "В аккаунте пока нет сохранённых замеров."
                             : "История пуста. Сделайте первый замер.",
         30);
}

// The ticket is checked before the session is ended, so a late refusal of an earlier load cannot
// sign out a user who has signed in since.
void HistoryPage::end_refused_session(int load) {
    if (load != load_ticket_) return;
    // The sign-in card, and no second request.
    account_.end_session();
    // refresh() asks signed_in() again, so the session must be ended first; otherwise it would
    // send another request with the refused one.
    refresh();
}

void HistoryPage::show_signed_out() {
    load_ticket_ = 0;  // a reply still on its way belongs to the account that signed out
    content_.replace([this](QWidget* view) { build_signed_out(view); });
}

// Fills the view that the slot hands over; the card and all its parts are children of that view
// and go with it when it is replaced.
void HistoryPage::build_signed_out(QWidget* view) {
    auto* column = static_cast<QVBoxLayout*>(view->layout());
    QWidget* card = ui::make_frame(view, "signedOutCard", "@surface", 16, "@border");
    ui::add_padded(column, card, {0, 20, 0, 0});

    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(0);
    QLabel* title =
        ui::plain_label(card, "Войдите, чтобы видеть историю", ui::font(13, true), "@text");
    ui::add_padded(inside, title, {0, 24, 0, 4}, Qt::AlignHCenter);
    // This label hides the method note() for the rest of the function.
    QLabel* note = ui::plain_label(card,
                                   "Анонимные замеры работают без аккаунта, но не сохраняются в "
                                   "профиле.",
                                   ui::font(9), "@muted");
    note->setAlignment(Qt::AlignHCenter);
    ui::wrap_label(note, 330);
    ui::add_padded(inside, note, {16, 0, 16, 0}, Qt::AlignHCenter);
    QPushButton* button = ui::make_button(card, "Войти или зарегистрироваться", ui::accent_look(11),
                                          40, ui::font(11, true));
    // Signal to signal: the page does not sign in itself but passes the wish on to whoever
    // listens.
    connect(button, &QPushButton::clicked, this, &HistoryPage::sign_in_requested);
    ui::add_padded(inside, button, {20, 18, 20, 18});
}

// Replaces the whole view with one centred line, so a note and cards are not shown together.
// `padding` is applied equally above and below.
void HistoryPage::note(const QString& text, int padding) {
    content_.replace([&](QWidget* view) {
        auto* column = static_cast<QVBoxLayout*>(view->layout());
        ui::add_padded(column, ui::plain_label(view, text, ui::font(10), "@muted"),
                       {0, padding, 0, padding}, Qt::AlignHCenter);
    });
}

// The outer 8 is split between the first and the last line and the middle one has none, so the
// three read as one block. The returned card belongs to `parent`; the caller still has to put it
// into a layout.
QWidget* history_card_widget(QWidget* parent, const HistoryCard& lines) {
    QWidget* card = ui::make_frame(parent, "measurementCard", "@surface", 12, "@border");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::add_padded(column, ui::plain_label(card, lines.date, ui::font(8), "@muted"), {12, 8, 12, 0},
                   Qt::AlignLeft);
    ui::add_padded(column, ui::plain_label(card, lines.title, ui::font(11, true), "@text"),
                   {12, 0, 12, 0}, Qt::AlignLeft);
    ui::add_padded(column, ui::plain_label(card, lines.figures, ui::font(9), "@accent"),
                   {12, 0, 12, 8}, Qt::AlignLeft);
    return card;
}

}  // namespace mrv::app
