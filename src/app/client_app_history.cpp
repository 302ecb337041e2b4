// The history page on the window's side: the signed-in user's saved measurements, loaded on a
// worker each time the page is shown. Only the reply of the latest load is drawn.

#include "app/client_app.h"
#include "app/history_page.h"
#include "app/worker.h"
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
    start_worker("history", [api = api, queue = ui, load] {
        const ApiReply reply = api->history(50);
        queue->push({"history", Json::array({reply.status, reply.object, load})});
    });
}

void ClientApp::render_history(int status, const Json& reply) {
    if (!history_page) return;
    if (status == 401) {
        // The session is over (the client has already tried to refresh it): sign-in card, no
        // second request.
        settings().clear_tokens();
        load_history();
        return;
    }
    const Json list = reply.is_object() ? reply.value("measurements", Json()) : Json();
    if (list.is_array() && !list.empty())
        history_page->show_measurements(list);
    else
        history_page->show_empty();
}

ClientApp::HandlerTable ClientApp::history_handlers() {
    return {
        {"history",
         [](ClientApp& app, const Json& a) {
             if (app.history_page && a.at(2) == app.history_page->load_ticket())
                 app.render_history(a.at(0).get<int>(), a.at(1));
         }},
    };
}

}  // namespace mrv::app
