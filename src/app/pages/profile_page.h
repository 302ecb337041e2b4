#pragma once
// The profile page: the signed-in view (who, which plan, three 30-day figures, the menu and
// signing out) or the sign-in card with its two forms. It checks what its forms can check, signs
// in, registers and loads through the account controller, and draws what the controller answers
// for the view or form still shown.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/page_parts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mrv::ui {
class PageTabButton;
}  // namespace mrv::ui

namespace mrv {
struct Profile;
struct ProfileSummary;
}  // namespace mrv

namespace mrv::app {

class AccountController;

// The avatar's letter: the first character of `name` in upper case ("П" for "Пользователь").
QString avatar_letter(const QString& name);

class ProfilePage : public QWidget {
    Q_OBJECT

public:
    ProfilePage(AccountController& account, QWidget* parent);

    // The signed-in view, loading the profile afresh, or the sign-in card.
    void refresh();

    // The tickets of the view and of the form shown: a reply for another one changes nothing.
    int view_ticket() const { return view_ticket_; }
    int form_ticket() const { return form_ticket_; }

signals:
    void settings_requested();
    void updates_requested();
    // A page of the site, by its path ("/profile/").
    void site_requested(const QString& path);

private:
    enum class AuthMode { SignIn, Register };

    // What the account controller answers.
    void show_signed_in_now();
    void show_refusal(const QString& message, int form);
    void show_registered(int view);
    void show_signed_out();
    void show_profile(const Profile& profile, std::optional<int> view);
    void show_summary(const ProfileSummary& summary, int view);

    // What the forms send, once they pass the checks made here.
    void sign_in();
    void register_account();

    // Each of these replaces the whole content and makes a new view ticket.
    void render_logged_profile(const QString& name, const QString& email);
    void render_auth();
    void new_content(const std::function<void(QWidget*)>& build);
    void forget_form();
    void build_logged_profile(QWidget* view, const QString& name, const QString& email);
    void build_auth_card(QWidget* view);
    QWidget* identity_card(QWidget* parent, const QString& name, const QString& email);
    QWidget* stats_card(QWidget* parent);
    QWidget* tab_bar(QWidget* parent);
    // Switches the card's tab look, clears the message and builds the form of `mode` afresh;
    // what was typed is not carried over.
    void set_auth_mode(AuthMode mode);
    void render_auth_body();
    void build_login_form(QWidget* form);
    void build_register_form(QWidget* form);
    QLineEdit* entry(QWidget* parent, const QString& name, const QString& placeholder,
                     bool password = false);
    QPushButton* submit(QWidget* form, const QString& text, void (ProfilePage::*send)());
    QPushButton* link(QWidget* parent, const QString& text, int size, int height,
                      const QString& path);
    void style_tab(ui::PageTabButton* tab, bool chosen);
    // `colour` is a palette token such as "@danger_text".
    void set_message(const QString& text, const QString& colour);
    void show_message(const QString& text);
    bool shows_view(int ticket) const { return ticket == view_ticket_; }
    bool shows_form(int ticket) const { return ticket == form_ticket_; }

    AccountController& account_;
    ui::ViewSlot content_;
    std::optional<ui::ViewSlot> form_;
    int view_ticket_ = 0;
    int form_ticket_ = 0;
    AuthMode auth_mode_ = AuthMode::SignIn;
    // Widgets of the current content; null while it shows something else.
    QPointer<ui::PageTabButton> sign_in_tab_, register_tab_;
    QPointer<QWidget> auth_body_;
    QPointer<QLabel> message_;
    QPointer<QLineEdit> sign_in_email_, sign_in_password_;
    QPointer<QLineEdit> register_name_, register_email_, register_password_;
    QPointer<QCheckBox> register_agree_;
    QPointer<QLabel> plan_;
    QPointer<QLabel> avg_download_, avg_upload_, total_tests_;
};

}  // namespace mrv::app
