#pragma once
// The user's account on the window's side: signing in, registering and signing out, the profile
// and 30-day figures, and the saved measurements, each asked for on a worker. Requests carry the
// ticket of the page view, form or load they were started from and the replies hand it back: the
// window draws a reply only while its page still shows that view.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "util/json.h"

namespace mrv {
class ApiClient;
class Config;
struct AccountOutcome;
struct ApiReply;
}  // namespace mrv

namespace mrv::app {

class Background;

class AccountController : public QObject {
    Q_OBJECT

public:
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
    // Keeps the name and e-mail of a profile reply, unless the user has signed out meanwhile.
    void remember_user(const Json& profile);
    // Forgets the session's tokens: the site no longer accepts them.
    void end_session();
    void load_history(int load);

    // What the site answered.
    void apply_login(const AccountOutcome& outcome, int form);
    void apply_registration(const AccountOutcome& outcome, int view, int form);
    void apply_profile(const Json& reply, std::optional<int> view);
    void apply_profile_stats(const Json& reply, int view);
    void apply_history(const ApiReply& reply, int load);

signals:
    void signed_in_now();
    void registered(int view);
    // The site refused what form `form` sent (a sign-in or a registration), saying why.
    void form_refused(const QString& message, int form);
    void signed_out();
    void profile_loaded(const mrv::Json& reply, std::optional<int> view);
    void profile_stats_loaded(const mrv::Json& summary, int view);
    // The saved measurements (an array, maybe empty) for load `load`.
    void history_loaded(const mrv::Json& measurements, int load);
    // The site no longer accepts the session; the client has already tried to refresh it.
    void session_refused(int load);

private:
    std::shared_ptr<Config> config_;
    std::shared_ptr<ApiClient> site_;
    Background& background_;
};

}  // namespace mrv::app
