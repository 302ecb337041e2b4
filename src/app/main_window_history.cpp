// The history page on the window's side: the signed-in user's saved measurements, loaded on a
// worker each time the page is shown. Only the reply of the latest load is drawn.

#include "app/account_controller.h"
#include "app/history_page.h"
#include "app/main_window.h"

namespace mrv::app {

QWidget* MainWindow::page_history() {
    auto* page = new HistoryPage(page_host);
    history_page = page;
    connect(page, &HistoryPage::sign_in_requested, this, [this] { show_page("profile"); });
    return page;
}

void MainWindow::load_history() {
    if (!history_page) return;
    if (!account->signed_in()) {
        history_page->show_signed_out();
        return;
    }
    account->load_history(history_page->show_loading());
}

void MainWindow::connect_history() {
    connect(account, &AccountController::history_loaded, this,
            [this](const Json& measurements, int load) {
                if (!history_page || load != history_page->load_ticket()) return;
                if (measurements.empty())
                    history_page->show_empty();
                else
                    history_page->show_measurements(measurements);
            });
    connect(account, &AccountController::session_refused, this, [this](int load) {
        if (!history_page || load != history_page->load_ticket()) return;
        // The sign-in card, and no second request.
        account->end_session();
        load_history();
    });
}

}  // namespace mrv::app
