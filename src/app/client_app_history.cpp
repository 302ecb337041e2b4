// The history page on the window's side: the signed-in user's saved measurements, loaded on a
// worker each time the page is shown. Only the reply of the latest load is drawn.

#include "app/client_app.h"
#include "app/history_page.h"
#include "site/api_client.h"

namespace mrv::app {

QWidget* ClientApp::page_history() {
    auto* page = new HistoryPage(page_host, palette());
    history_page = page;
    connect(page, &HistoryPage::sign_in_requested, this, [this] { show_page("profile"); });
    return page;
}

void ClientApp::load_history() {
    if (!history_page) return;
    if (!signed_in()) {
        history_page->show_signed_out();
        return;
    }
    history_worker(history_page->show_loading());
}

void ClientApp::history_worker(int load) {
    background_.run(
        "history", history_page, [api = api] { return api->history(50); },
        [this, load](const ApiReply& reply) { apply_history(reply, load); });
}

void ClientApp::apply_history(const ApiReply& reply, int load) {
    if (!history_page || load != history_page->load_ticket()) return;
    if (reply.status == 401) {
        // The session is over (the client has already tried to refresh it): sign-in card, no
        // second request.
        settings().clear_tokens();
        load_history();
        return;
    }
    const Json list =
        reply.object.is_object() ? reply.object.value("measurements", Json()) : Json();
    if (list.is_array() && !list.empty())
        history_page->show_measurements(list);
    else
        history_page->show_empty();
}

}  // namespace mrv::app
