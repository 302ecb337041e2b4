#pragma once
// The profile page: the signed-in view (who, which plan, three 30-day figures, the menu and
// signing out) or the sign-in card with its two forms. The page only builds and shows; the window
// validates, signs in and loads, and says what to show.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ui/page_parts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mrv::app {

// The avatar's letter: the first character of `name` in upper case ("П" for "Пользователь").
QString avatar_letter(const QString& name);

class ProfilePage : public QWidget {
    Q_OBJECT

public:
    ProfilePage(QWidget* parent);

    // Each of these replaces the whole content and returns the ticket of the new view.
    int render_logged_profile(const QString& name, const QString& email);
    int render_auth();

    // Switches the card's tab look, clears the message and builds the form of `mode` ("login" or
    // "register") afresh; what was typed is not carried over.
    void set_auth_mode(const QString& mode);
    // `colour` is a palette token such as "@danger".
    void set_message(const QString& text, const QString& colour);

    bool shows_view(int ticket) const { return ticket == view_ticket_; }
    bool shows_form(int ticket) const { return ticket == form_ticket_; }
    int view_ticket() const { return view_ticket_; }
    int form_ticket() const { return form_ticket_; }

    QWidget* profile_area = nullptr;
    QString auth_mode = "login";
    // Widgets of the current content; null while it shows something else.
    QPointer<QPushButton> auth_login_btn, auth_reg_btn;
    QPointer<QWidget> auth_body;
    QPointer<QLabel> auth_msg;
    QPointer<QLineEdit> entry_email, entry_pass;
    QPointer<QLineEdit> reg_name, reg_email, reg_pass;
    QPointer<QCheckBox> reg_agree;
    QPointer<QLabel> lbl_tariff;
    std::map<std::string, QPointer<QLabel>> profile_stats;

signals:
    void login_requested();
    void register_requested();
    void logout_requested();
    void settings_requested();
    void updates_requested();
    // A page of the site, by its path ("/profile/").
    void site_requested(const QString& path);

private:
    void new_content(const std::function<void(QWidget*)>& build);
    void forget_form();
    void build_logged_profile(QWidget* view, const QString& name, const QString& email);
    void build_auth_card(QWidget* view);
    QWidget* identity_card(QWidget* parent, const QString& name, const QString& email);
    QWidget* stats_card(QWidget* parent);
    QWidget* tab_bar(QWidget* parent);
    void render_auth_body();
    void build_login_form(QWidget* form);
    void build_register_form(QWidget* form);
    QLineEdit* entry(QWidget* parent, const QString& placeholder, bool password = false);
    QPushButton* submit(QWidget* form, const QString& text, void (ProfilePage::*request)());
    QPushButton* link(QWidget* parent, const QString& text, int size, int height,
                      const QString& path);
    void style_tab(QPushButton* tab, bool chosen);
    void show_message(const QString& text);

    ui::ViewSlot content_;
    std::optional<ui::ViewSlot> form_;
    int view_ticket_ = 0;
    int form_ticket_ = 0;
};

}  // namespace mrv::app
