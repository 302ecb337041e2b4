#pragma once
// The user's account on the window's side: signing in, registering and signing out, the profile
// and 30-day figures, and the saved measurements, each asked for on a worker. Requests carry the
// ticket of the page view, form or load they were started from and the replies hand it back: a
// page draws a reply only while it still shows that view.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "site/history_entry.h"
#include "site/outcome.h"
#include "site/profile.h"

namespace mrv {
class ApiClient;
class Config;
struct AccountOutcome;
}  // namespace mrv

namespace mrv::app {

class Background;

class AccountController : public QObject {
    Q_OBJECT

public:
    // How many saved measurements the history asks for.
    static constexpr long long HISTORY_LENGTH = 50;
    // The days the profile's figures cover.
    static constexpr long long SUMMARY_DAYS = 30;

    AccountController(std::shared_ptr<Config> config, std::shared_ptr<ApiClient> site,
                      Background& background, QObject* parent = nullptr);

    bool signed_in() const;
    // The name and e-mail kept from the last sign-in or profile.
    QString user_name() const;
    QString user_email() const;

    void sign_in(std::string email, std::string password, int form);
    // Everything is the site's to judge: empty fields and short passwords go there as well.
    void register_account(std::string name, std::string email, std::string password, int view,
                          int form);
    // Signs out here only: the site is not told.
    void sign_out();
    // The profile and then the 30-day figures; `view`: none for the start-up load.
    void load_profile(std::optional<int> view);
    // Keeps the name and e-mail of a profile, unless the user has signed out meanwhile.
    void remember_user(const Profile& profile);
    // Forgets the session's tokens: the site no longer accepts them.
    void end_session();
    void load_history(int load);

    // What the site answered.
    void apply_login(const AccountOutcome& outcome, int form);
    void apply_registration(const AccountOutcome& outcome, int view, int form);
    void apply_profile(const Profile& profile, std::optional<int> view);
    void apply_profile_stats(const ProfileSummary& summary, int view);
    void apply_history(const Outcome<std::vector<HistoryEntry>>& outcome, int load);

signals:
    void signed_in_now();
    void registered(int view);
    // The site refused what form `form` sent (a sign-in or a registration), saying why.
    void form_refused(const QString& message, int form);
    void signed_out();
    void profile_loaded(const mrv::Profile& profile, std::optional<int> view);
    void profile_stats_loaded(const mrv::ProfileSummary& summary, int view);
    // The saved measurements (maybe none) for load `load`; a site that gave no answer has none.
    void history_loaded(const std::vector<mrv::HistoryEntry>& measurements, int load);
    // The site no longer accepts the session; the client has already tried to refresh it.
    void session_refused(int load);

private:
    std::shared_ptr<Config> config_;
    std::shared_ptr<ApiClient> site_;
    Background& background_;
};

}  // namespace mrv::app
