// The profile page on the window's side: signing in, registering and signing out, and the
// profile and 30-day figures of the signed-in user, loaded on workers. Every reply carries the
// ticket of the view or form it was started from and changes nothing once that is gone.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/client_app.h"
#include "app/figure_text.h"
#include "app/profile_page.h"
#include "app/update_controller.h"
#include "site/api_client.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

// A name "Pro" with days "12" gives "Тариф: Pro · осталось 12 дн.". Without a name the tariff
// reads "Базовый", and the days are left out when they are empty or "0".
QString tariff_line(const Json& reply) {
    const Json tariff = reply.is_object() ? reply.value("tariff", Json()) : Json();
    std::string name = display_member_text(tariff, "name");
    if (name.empty()) name = "Базовый";
    std::string line = "Тариф: " + name;
    const std::string days = display_member_text(tariff, "days_left");
    if (!days.empty() && days != "0") line += " · осталось " + days + " дн.";
    return qs(line);
}

}  // namespace

QWidget* ClientApp::page_profile() {
    auto* page = new ProfilePage(page_host, palette());
    profile_page = page;
    connect(page, &ProfilePage::login_requested, this, &ClientApp::do_login);
    connect(page, &ProfilePage::register_requested, this, &ClientApp::do_register);
    connect(page, &ProfilePage::logout_requested, this, &ClientApp::logout);
    connect(page, &ProfilePage::settings_requested, this, &ClientApp::open_settings);
    // The context object is `updates`, not the window, so the connection ends when that controller
    // is destroyed and the lambda cannot call it afterwards.
    connect(page, &ProfilePage::updates_requested, updates, [this] { updates->check(true); });
    connect(page, &ProfilePage::site_requested, this,
            [this](const QString& path) { open_site(path.toStdString()); });
    return page;
}

// Tells only that a token is stored. Whether the site still accepts it is not checked here.
bool ClientApp::signed_in() const {
    return !settings().jwt().empty();
}

// Draws the stored name and email at once, then lets a worker fill in the tariff and the figures.
// The number returned by the drawing is the view's ticket, which the replies must still match.
void ClientApp::refresh_profile() {
    if (!profile_page) return;
    if (!signed_in()) {
        profile_page->render_auth();
        return;
    }
    const Settings stored = settings();
    profile_worker(
        profile_page->render_logged_profile(qs(stored.user_name()), qs(stored.user_email())));
}

void ClientApp::profile_worker(int view) {
    // One worker makes both requests in turn and posts each reply as it arrives, so the tariff
    // need not wait for the figures. A status other than 200 posts nothing and does not stop the
    // second request, but an exception from the first ends the whole worker.
    background_.start("profile", [this, api = api, view, page = QPointer<QObject>(profile_page)] {
        const ApiReply profile = api->profile();
        if (profile.status == 200)
            background_.post("profile", page, profile.object,
                             [this, view](const Json& reply) { apply_profile(reply, view); });
        const ApiReply stats = api->stats(30);
        if (stats.status == 200)
            background_.post("profile stats", page, stats.object,
                             [this, view](const Json& reply) { apply_profile_stats(reply, view); });
    });
}

void ClientApp::do_login() {
    ProfilePage* page = profile_page;
    if (!page || !page->entry_email || !page->entry_pass) return;
    // The fields are read here, on the window's thread, and the worker gets plain strings: widgets
    // must not be touched from the pool.
    std::string email = page->entry_email->text().trimmed().toStdString();
    // The password goes as typed: spaces may be part of it.
    std::string password = page->entry_pass->text().toStdString();
    if (email.empty() || password.empty()) {
        page->set_message("Введите email и пароль", palette().red);
        return;
    }
    page->set_message("Вход…", palette().muted);
    // The context is the window, not the page, so a successful sign-in is still applied after the
    // page has been rebuilt. The form ticket only decides where an error may be shown.
    background_.run(
        "sign-in", this,
        [api = api, email = std::move(email), password = std::move(password)] {
            return api->login(email, password);
        },
        [this, form = page->form_ticket()](const AccountOutcome& outcome) {
            apply_login(outcome, form);
        });
}

void ClientApp::do_register() {
    ProfilePage* page = profile_page;
    if (!page || !page->reg_name || !page->reg_email || !page->reg_pass || !page->reg_agree) return;
    // The consent box is the one thing checked before sending.
    if (!page->reg_agree->isChecked()) {
        page->set_message("Подтвердите согласие с условиями", palette().red);
        return;
    }
    page->set_message("Регистрация…", palette().muted);
    // Everything else is the site's to judge: empty fields and short passwords go there as well.
    background_.run(
        "registration", this,
        [api = api, name = page->reg_name->text().trimmed().toStdString(),
         email = page->reg_email->text().trimmed().toStdString(),
         password = page->reg_pass->text().toStdString()] {
            // The last argument can be a constant because an unticked box has already returned
            // above.
            return api->register_account(name, email, password, true);
        },
        [this, view = page->view_ticket(), form = page->form_ticket()](
            const AccountOutcome& outcome) { apply_registration(outcome, view, form); });
}

void ClientApp::logout() {
    // Has to come before the two reloads, since both ask signed_in() to choose between the user's
    // data and the signed-out view.
    api->logout_local();
    refresh_profile();
    load_history();
    toast("Вы вышли", "Можно продолжать анонимные замеры.", "info");
}

void ClientApp::apply_login(const AccountOutcome& outcome, int form) {
    // Success ignores the form ticket: the account is connected even if the user has left the
    // form. Only the error text below depends on that form still being shown.
    if (outcome.ok) {
        toast("Добро пожаловать", "Аккаунт подключён.", "success");
        refresh_profile();
        return;
    }
    if (profile_page && profile_page->shows_form(form))
        profile_page->set_message(qs(outcome.message), palette().red);
}

void ClientApp::apply_registration(const AccountOutcome& outcome, int view, int form) {
    ProfilePage* page = profile_page;
    if (!page) return;
    if (!outcome.ok) {
        // An error needs the very form it was sent from, while success further down only needs the
        // same view.
        if (page->shows_form(form)) page->set_message(qs(outcome.message), palette().red);
        return;
    }
    // The account exists whichever tab the user went to meanwhile: on to signing in.
    if (!page->shows_view(view)) return;
    // The mode changes first, so that the message is written to the sign-in form and not to the
    // registration form being left.
    page->set_auth_mode("login");
    page->set_message("Регистрация успешна. Подтвердите email и войдите.", palette().green);
}

void ClientApp::apply_profile(const Json& reply, std::optional<int> view) {
    // Without a ticket the reply is tied to no view: the user is stored even when there is no
    // profile page. With one, a reply for a view that is gone is dropped whole.
    if (view && !(profile_page && profile_page->shows_view(*view))) return;
    const Json user = reply.is_object() ? reply.value("user", Json()) : Json();
    // A reply that arrives after signing out must not write the name back.
    if (signed_in() && user.is_object() && !user.empty())
        settings().set_user(display_member_text(user, "name"), display_member_text(user, "email"));
    if (profile_page && profile_page->lbl_tariff)
        profile_page->lbl_tariff->setText(tariff_line(reply));
}

void ClientApp::apply_profile_stats(const Json& reply, int view) {
    if (!profile_page || !profile_page->shows_view(view)) return;
    // Stays null when the reply has no summary, and the figure helpers are then given that null.
    const Json summary = reply.is_object() ? reply.value("summary", Json()) : Json();
    const std::pair<const char*, std::string> figures[] = {
        {"dl", fixed_figure(summary, "avg_download", 0)},
        {"ul", fixed_figure(summary, "avg_upload", 0)},
        {"tests", count_figure(summary, "total_tests")}};
    for (const auto& [key, text] : figures) {
        // Uses find() so that a key the page has no label for is skipped and not added to the map.
        const auto it = profile_page->profile_stats.find(key);
        if (it != profile_page->profile_stats.end() && it->second) it->second->setText(qs(text));
    }
}

}  // namespace mrv::app
