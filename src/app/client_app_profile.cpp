// The profile page on the window's side: signing in, registering and signing out, and the
// profile and 30-day figures of the signed-in user, loaded on workers. Every reply carries the
// ticket of the view or form it was started from and changes nothing once that is gone.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/client_app.h"
#include "app/figure_text.h"
#include "app/profile_page.h"
#include "app/worker.h"
#include "site/api_client.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

QString tariff_line(const Json& reply) {
    const Json tariff = reply.is_object() ? reply.value("tariff", Json()) : Json();
    std::string name = display_member_text(tariff, "name");
    if (name.empty()) name = "Базовый";
    std::string line = "Тариф: " + name;
    const std::string days = display_member_text(tariff, "days_left");
    if (!days.empty() && days != "0") line += " · осталось " + days + " дн.";
    return qs(line);
}

// Replies of the profile worker carry the ticket of their view; start-up loading's carry none.
bool for_shown_view(const ClientApp& app, const Json& args, std::size_t at) {
    if (args.size() <= at) return true;
    return app.profile_page && app.profile_page->shows_view(args.at(at).get<int>());
}

}  // namespace

QWidget* ClientApp::page_profile() {
    auto* page = new ProfilePage(page_host, palette());
    profile_page = page;
    connect(page, &ProfilePage::login_requested, this, &ClientApp::do_login);
    connect(page, &ProfilePage::register_requested, this, &ClientApp::do_register);
    connect(page, &ProfilePage::logout_requested, this, &ClientApp::logout);
    connect(page, &ProfilePage::settings_requested, this, &ClientApp::open_settings);
    connect(page, &ProfilePage::updates_requested, this, [this] { check_updates(true); });
    connect(page, &ProfilePage::site_requested, this,
            [this](const QString& path) { open_site(path.toStdString()); });
    return page;
}

bool ClientApp::signed_in() const {
    return !settings().jwt().empty();
}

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
    start_worker("profile", [api = api, queue = ui, view] {
        const ApiReply profile = api->profile();
        if (profile.status == 200) queue->push({"profile", Json::array({profile.object, view})});
        const ApiReply stats = api->stats(30);
        if (stats.status == 200) queue->push({"profile_stats", Json::array({stats.object, view})});
    });
}

void ClientApp::do_login() {
    ProfilePage* page = profile_page;
    if (!page || !page->entry_email || !page->entry_pass) return;
    std::string email = page->entry_email->text().trimmed().toStdString();
    // The password goes as typed: spaces may be part of it.
    std::string password = page->entry_pass->text().toStdString();
    if (email.empty() || password.empty()) {
        page->set_message("Введите email и пароль", palette().red);
        return;
    }
    page->set_message("Вход…", palette().muted);
    start_worker("sign-in", [api = api, queue = ui, email = std::move(email),
                             password = std::move(password), form = page->form_ticket()] {
        const auto [ok, error] = api->login(email, password);
        queue->push({"login", Json::array({ok, error, form})});
    });
}

void ClientApp::do_register() {
    ProfilePage* page = profile_page;
    if (!page || !page->reg_name || !page->reg_email || !page->reg_pass || !page->reg_agree) return;
    if (!page->reg_agree->isChecked()) {
        page->set_message("Подтвердите согласие с условиями", palette().red);
        return;
    }
    page->set_message("Регистрация…", palette().muted);
    // Everything else is the site's to judge: empty fields and short passwords go there as well.
    start_worker("registration",
                 [api = api, queue = ui, name = page->reg_name->text().trimmed().toStdString(),
                  email = page->reg_email->text().trimmed().toStdString(),
                  password = page->reg_pass->text().toStdString(), view = page->view_ticket(),
                  form = page->form_ticket()] {
                     const auto [ok, message] = api->register_(name, email, password, true);
                     queue->push({"register", Json::array({ok, message, view, form})});
                 });
}

void ClientApp::logout() {
    api->logout_local();
    refresh_profile();
    load_history();
    toast("Вы вышли", "Можно продолжать анонимные замеры.", "info");
}

ClientApp::HandlerTable ClientApp::profile_handlers() {
    return {
        {"login",
         [](ClientApp& app, const Json& a) {
             if (a.at(0).get<bool>()) {
                 app.toast("Добро пожаловать", "Аккаунт подключён.", "success");
                 app.refresh_profile();
                 return;
             }
             ProfilePage* page = app.profile_page;
             if (page && page->shows_form(a.at(2).get<int>()))
                 page->set_message(qs(display_text(a.at(1))), app.palette().red);
         }},
        {"register",
         [](ClientApp& app, const Json& a) {
             ProfilePage* page = app.profile_page;
             if (!page) return;
             if (!a.at(0).get<bool>()) {
                 if (page->shows_form(a.at(3).get<int>()))
                     page->set_message(qs(display_text(a.at(1))), app.palette().red);
                 return;
             }
             // The account exists whichever tab the user went to meanwhile: on to signing in.
             if (!page->shows_view(a.at(2).get<int>())) return;
             page->set_auth_mode("login");
             page->set_message("Регистрация успешна. Подтвердите email и войдите.",
                               app.palette().green);
         }},
        {"profile",
         [](ClientApp& app, const Json& a) {
             if (!for_shown_view(app, a, 1)) return;
             const Json& reply = a.at(0);
             const Json user = reply.is_object() ? reply.value("user", Json()) : Json();
             // A reply that arrives after signing out must not write the name back.
             if (app.signed_in() && user.is_object() && !user.empty())
                 app.settings().set_user(display_member_text(user, "name"),
                                         display_member_text(user, "email"));
             if (app.profile_page && app.profile_page->lbl_tariff)
                 app.profile_page->lbl_tariff->setText(tariff_line(reply));
         }},
        {"profile_stats",
         [](ClientApp& app, const Json& a) {
             if (!for_shown_view(app, a, 1) || !app.profile_page) return;
             const Json& reply = a.at(0);
             const Json summary = reply.is_object() ? reply.value("summary", Json()) : Json();
             const std::pair<const char*, std::string> figures[] = {
                 {"dl", fixed_figure(summary, "avg_download", 0)},
                 {"ul", fixed_figure(summary, "avg_upload", 0)},
                 {"tests", count_figure(summary, "total_tests")}};
             for (const auto& [key, text] : figures) {
                 const auto it = app.profile_page->profile_stats.find(key);
                 if (it != app.profile_page->profile_stats.end() && it->second)
                     it->second->setText(qs(text));
             }
         }},
    };
}

}  // namespace mrv::app
