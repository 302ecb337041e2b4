// The providers, history and profile pages. Until they get their content each shows its title.

#include <QLabel>
#include <QVBoxLayout>

#include "app/client_app.h"
#include "app/json_text.h"
#include "app/style.h"

namespace mrv::app {
namespace {

// The page is a child of `host`, which deletes it along with the label and layout.
QWidget* titled_page(QWidget* host, const ShellColors& c, const QString& title) {
    auto* page = new QWidget(host);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 6, 0, 6);
    auto* label = new QLabel(title, page);
    label->setFont(font(19, true));
    set_label_colour(label, c.text);
    col->addWidget(label);
    // The stretch takes up the spare height and keeps the title at the top.
    col->addStretch(1);
    return page;
}

}  // namespace

QWidget* ClientApp::_page_providers() { return titled_page(page_host, palette(), "Рейтинг операторов"); }
QWidget* ClientApp::_page_history() { return titled_page(page_host, palette(), "История замеров"); }
QWidget* ClientApp::_page_profile() { return titled_page(page_host, palette(), "Профиль"); }

void ClientApp::load_providers() {}
void ClientApp::load_history() {}
void ClientApp::refresh_profile() {}

ClientApp::HandlerTable ClientApp::_page_handlers() {
    return {
        {"profile",
         [](ClientApp& app, const Json& a) {
             const Json& reply = a.at(0);
             // A reply that is not an object, or has no "user", gives null here. The check below
             // then leaves the stored name and email as they were, so a bad reply does not wipe
             // them.
             const Json user = reply.is_object() ? reply.value("user", Json()) : Json();
             if (user.is_object() && !user.empty())
                 app.cfg->update({{"user_name", member_text(user, "name")},
                                  {"user_email", member_text(user, "email")}});
         }},
    };
}

}  // namespace mrv::app
