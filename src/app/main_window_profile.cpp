// The profile page on the window's side: the forms' checks, what the account controller answers to
// signing in, registering and signing out, and the profile and 30-day figures of the signed-in
// user. Every reply carries the ticket of the view or form it was started from and changes nothing
// once that is gone.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/controllers/account_controller.h"
#include "app/controllers/update_controller.h"
#include "app/main_window.h"
#include "app/pages/profile_page.h"
#include "site/figure_text.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

// A reply that is not an object, or has no "tariff", leaves a null value here, and an empty name
// then falls back to "Базовый". The days part is left off when its text is empty or "0": name
// "Pro" with days "12" reads "Тариф: Pro · осталось 12 дн.", with days "0" just "Тариф: Pro".
QString tariff_line(const Json& reply) {
    const Json tariff = reply.is_object() ? reply.value("tariff", Json()) : Json();
    std::string name = display_member_text(tariff, "name");
    if (name.empty()) name = "Базовый";
    std::string line = "Тариф: " + name;
    const std::string days = display_member_text(tariff, "days_left");
    if (!days.empty() && days != "0") line += " · осталось " + days + " дн.";
    return ui::qs(line);
}

}  // namespace

// Keeps the new page in profile_page, the pointer through which the account replies and the form
// handlers reach it. Loading is left to refresh_profile().
QWidget* MainWindow::page_profile() {
    auto* page = new ProfilePage(page_host_);
    profile_page = page;
    connect(page, &ProfilePage::login_requested, this, &MainWindow::do_login);
    connect(page, &ProfilePage::register_requested, this, &MainWindow::do_register);
    connect(page, &ProfilePage::logout_requested, account_, &AccountController::sign_out);
    connect(page, &ProfilePage::settings_requested, this, &MainWindow::open_settings);
    connect(page, &ProfilePage::updates_requested, updates_, [this] { updates_->check(true); });
    // The signal carries a QString and open_site takes a std::string, hence the lambda instead of
    // a direct connection.
    connect(page, &ProfilePage::site_requested, this,
            [this](const QString& path) { open_site(path.toStdString()); });
    return page;
}

// Meant to run once per window: each call adds connections, so a second one would show every toast
// twice.
void MainWindow::connect_account() {
    connect(account_, &AccountController::signed_in_now, this, [this] {
        toast("Добро пожаловать", "Аккаунт подключён.", ui::ToastKind::Success);
        refresh_profile();
    });
    // A refusal belongs to the form it was sent from; if that form has been replaced, its message
    // is dropped rather than shown on another.
    connect(account_, &AccountController::form_refused, this,
            [this](const QString& message, int form) {
                if (profile_page && profile_page->shows_form(form))
                    profile_page->set_message(message, "@danger");
            });
    connect(account_, &AccountController::registered, this, [this](int view) {
        // The account exists whichever tab the user went to meanwhile: on to signing in.
        if (!profile_page || !profile_page->shows_view(view)) return;
        // The mode is switched first, so that the message is set on the sign-in form and not on
        // the registration form being left.
        profile_page->set_auth_mode("login");
        profile_page->set_message("Регистрация успешна. Подтвердите email и войдите.", "@success");
    });
    // refresh_profile() picks what to draw by signed_in(), so the account must already count as
    // signed out when this signal arrives.
    connect(account_, &AccountController::signed_out, this, [this] {
        refresh_profile();
        load_history();
        toast("Вы вышли", "Можно продолжать анонимные замеры.", ui::ToastKind::Info);
    });
    connect(account_, &AccountController::profile_loaded, this, &MainWindow::show_profile);
    connect(account_, &AccountController::profile_stats_loaded, this,
            &MainWindow::show_profile_stats);
    connect_history();
}

// Draws either the sign-in forms or the profile. For a signed-in user the page is drawn at once
// from the name and email the account already holds; the ticket that drawing returns goes with the
// request and comes back to show_profile() as `view`.
void MainWindow::refresh_profile() {
    if (!profile_page) return;
    if (!account_->signed_in()) {
        profile_page->render_auth();
        return;
    }
    account_->load_profile(
        profile_page->render_logged_profile(account_->user_name(), account_->user_email()));
}

// The fields are tested as well as the page, because the handler can do nothing without them.
void MainWindow::do_login() {
    ProfilePage* page = profile_page;
    if (!page || !page->entry_email || !page->entry_pass) return;
    std::string email = page->entry_email->text().trimmed().toStdString();
    // The password goes as typed: spaces may be part of it.
    std::string password = page->entry_pass->text().toStdString();
    if (email.empty() || password.empty()) {
        page->set_message("Введите email и пароль", "@danger");
        return;
    }
    // Set before the request starts, so that an answer arriving during the call is not overwritten
    // by the progress text.
    page->set_message("Вход…", "@muted");
    account_->sign_in(std::move(email), std::move(password), page->form_ticket());
}

// The agreement is the one thing checked here. Name and email are trimmed and the password goes as
// typed; empty fields are passed on to the account controller.
void MainWindow::do_register() {
    ProfilePage* page = profile_page;
    if (!page || !page->reg_name || !page->reg_email || !page->reg_pass || !page->reg_agree) return;
    if (!page->reg_agree->isChecked()) {
        page->set_message("Подтвердите согласие с условиями", "@danger");
        return;
    }
    page->set_message("Регистрация…", "@muted");
    // Two tickets, because the two outcomes are tied to different things: success is matched by
    // shows_view(), so it still counts after a change of tab, while a refusal is matched by
    // shows_form().
    account_->register_account(page->reg_name->text().trimmed().toStdString(),
                               page->reg_email->text().trimmed().toStdString(),
                               page->reg_pass->text().toStdString(), page->view_ticket(),
                               page->form_ticket());
}

// `view` is empty for the load made at start-up, which belongs to no page: the user is then
// remembered even if the profile page does not exist. A reply for a view that is gone is dropped
// whole, before the user is touched.
void MainWindow::show_profile(const Json& reply, std::optional<int> view) {
    if (view && !(profile_page && profile_page->shows_view(*view))) return;
    account_->remember_user(reply);
    if (profile_page && profile_page->lbl_tariff)
        profile_page->lbl_tariff->setText(tariff_line(reply));
}

void MainWindow::show_profile_stats(const Json& summary, int view) {
    if (!profile_page || !profile_page->shows_view(view)) return;
    const std::pair<const char*, std::string> figures[] = {
        {"dl", fixed_figure(summary, "avg_download", 0)},
        {"ul", fixed_figure(summary, "avg_upload", 0)},
        {"tests", count_figure(summary, "total_tests")}};
    // find() instead of operator[], which would insert an empty entry for a key the page has no
    // label for; such a figure is skipped.
    for (const auto& [key, text] : figures) {
        const auto it = profile_page->profile_stats.find(key);
        if (it != profile_page->profile_stats.end() && it->second)
            it->second->setText(ui::qs(text));
    }
}

}  // namespace mrv::app
