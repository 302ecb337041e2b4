/*
 * Turns account actions into site calls on background workers and reports the outcomes as signals
 * from the window's thread. Sign-in, registration and history make one call each and pass its
 * outcome to an apply method, while the profile load makes up to two and posts each success on its
 * own. The numbers callers pass in travel through unchanged, so telling an outdated reply from a
 * current one is left to the receivers. A loaded profile is only emitted here; its name and e-mail
 * are written to the settings when remember_user is called.
 */
#include "app/controllers/account_controller.h"

#include "app/controllers/background.h"
#include "settings/settings.h"
#include "site/api_client.h"

namespace mrv::app {

AccountController::AccountController(std::shared_ptr<Config> config,
                                     std::shared_ptr<ApiClient> site, Background& background,
                                     QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      site_(std::move(site)),
      background_(background) {}

// Judged by the stored token alone, without asking the site: a token the site has already refused
// still counts until it is cleared.
bool AccountController::signed_in() const {
    return !Settings(config_).jwt().empty();
}

QString AccountController::user_name() const {
    return QString::fromStdString(Settings(config_).user_name());
}

QString AccountController::user_email() const {
    return QString::fromStdString(Settings(config_).user_email());
}

// The worker holds its own pointer to the client and its own strings, so the call itself needs
// nothing from this object; `this` is used only when the reply is applied.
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

// The profile is posted before the figures are requested, so it need not wait for them. A failed
// profile posts nothing, yet the figures are still asked for. The worker uses captured copies and
// a direct reference to the background, because the controller may be destroyed while a site call
// is running.
void AccountController::load_profile(std::optional<int> view) {
    background_.start("profile", [this, &background = background_, site = site_, view,
                                  self = QPointer<QObject>(this)] {
        const Outcome<Profile> profile = site->profile();
        if (const auto* user = std::get_if<Profile>(&profile))
            background.post("profile", self, *user,
                            [this, view](const Profile& reply) { apply_profile(reply, view); });
        // The start-up load shows no figures.
        if (!view) return;
        const Outcome<ProfileSummary> stats = site->stats(SUMMARY_DAYS);
        if (const auto* figures = std::get_if<ProfileSummary>(&stats))
            background.post("profile stats", self, *figures,
                            [this, view = *view](const ProfileSummary& summary) {
                                apply_profile_stats(summary, view);
                            });
    });
}

void AccountController::load_history(int load) {
    background_.run(
        "history", this, [site = site_] { return site->history(HISTORY_LENGTH); },
        [this, load](const Outcome<std::vector<HistoryEntry>>& outcome) {
            apply_history(outcome, load);
        });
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

void AccountController::apply_profile(const Profile& profile, std::optional<int> view) {
    emit profile_loaded(profile, view);
}

// A profile without a user part leaves the stored name and e-mail as they were.
void AccountController::remember_user(const Profile& profile) {
    // A reply that arrives after signing out must not write the name back.
    if (signed_in() && profile.user)
        Settings(config_).set_user(profile.user->name, profile.user->email);
}

void AccountController::end_session() {
    Settings(config_).clear_tokens();
}

void AccountController::apply_profile_stats(const ProfileSummary& summary, int view) {
    emit profile_stats_loaded(summary, view);
}

// A refused session is the one failure told apart; any other error gives an empty list, just like
// an account with no measurements.
void AccountController::apply_history(const Outcome<std::vector<HistoryEntry>>& outcome, int load) {
    if (const auto* measurements = std::get_if<std::vector<HistoryEntry>>(&outcome)) {
        emit history_loaded(*measurements, load);
        return;
    }
    if (std::get<SiteError>(outcome).session_refused())
        emit session_refused(load);
    else
        emit history_loaded({}, load);
}

}  // namespace mrv::app
