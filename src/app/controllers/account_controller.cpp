#include "app/controllers/account_controller.h"

#include "app/controllers/background.h"
#include "settings/settings.h"
#include "site/api_client.h"
#include "util/json_text.h"

namespace mrv::app {

AccountController::AccountController(std::shared_ptr<Config> config,
                                     std::shared_ptr<ApiClient> site, Background& background,
                                     QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      site_(std::move(site)),
      background_(background) {}

bool AccountController::signed_in() const {
    return !Settings(config_).jwt().empty();
}

QString AccountController::user_name() const {
    return QString::fromStdString(Settings(config_).user_name());
}

QString AccountController::user_email() const {
    return QString::fromStdString(Settings(config_).user_email());
}

void AccountController::sign_in(std::string email, std::string password, int form) {
    background_.run(
        "sign-in", this,
        [site = site_, email = std::move(email), password = std::move(password)] {
            return site->login(email, password);
        },
        [this, form](const AccountOutcome& outcome) { apply_login(outcome, form); });
}

void AccountController::register_account(std::string name, std::string email, std::string password,
                                         int view, int form) {
    background_.run(
        "registration", this,
        [site = site_, name = std::move(name), email = std::move(email),
         password = std::move(password)] {
            return site->register_account(name, email, password, true);
        },
        [this, view, form](const AccountOutcome& outcome) {
            apply_registration(outcome, view, form);
        });
}

void AccountController::sign_out() {
    site_->logout_local();
    emit signed_out();
}

void AccountController::load_profile(std::optional<int> view) {
    background_.start("profile", [this, &background = background_, site = site_, view,
                                  self = QPointer<QObject>(this)] {
        const ApiReply profile = site->profile();
        if (profile.status == 200)
            background.post("profile", self, profile.object,
                            [this, view](const Json& reply) { apply_profile(reply, view); });
        // The start-up load shows no figures.
        if (!view) return;
        const ApiReply stats = site->stats(30);
        if (stats.status == 200)
            background.post(
                "profile stats", self, stats.object,
                [this, view = *view](const Json& reply) { apply_profile_stats(reply, view); });
    });
}

void AccountController::load_history(int load) {
    background_.run(
        "history", this, [site = site_] { return site->history(50); },
        [this, load](const ApiReply& reply) { apply_history(reply, load); });
}

void AccountController::apply_login(const AccountOutcome& outcome, int form) {
    if (outcome.ok)
        emit signed_in_now();
    else
        emit form_refused(QString::fromStdString(outcome.message), form);
}

void AccountController::apply_registration(const AccountOutcome& outcome, int view, int form) {
    if (outcome.ok)
        emit registered(view);
    else
        emit form_refused(QString::fromStdString(outcome.message), form);
}

void AccountController::apply_profile(const Json& reply, std::optional<int> view) {
    emit profile_loaded(reply, view);
}

void AccountController::remember_user(const Json& profile) {
    const Json user = profile.is_object() ? profile.value("user", Json()) : Json();
    // A reply that arrives after signing out must not write the name back.
    if (signed_in() && user.is_object() && !user.empty())
        Settings(config_).set_user(display_member_text(user, "name"),
                                   display_member_text(user, "email"));
}

void AccountController::end_session() {
    Settings(config_).clear_tokens();
}

void AccountController::apply_profile_stats(const Json& reply, int view) {
    emit profile_stats_loaded(reply.is_object() ? reply.value("summary", Json()) : Json(), view);
}

void AccountController::apply_history(const ApiReply& reply, int load) {
    if (reply.status == 401) {
        emit session_refused(load);
        return;
    }
    const Json list =
        reply.object.is_object() ? reply.object.value("measurements", Json()) : Json();
    emit history_loaded(list.is_array() ? list : Json::array(), load);
}

}  // namespace mrv::app
