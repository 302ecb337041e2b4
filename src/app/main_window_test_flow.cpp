// The test flow on the shell's side: the start-up loading, the location in the header, what the
// test controller says that needs a toast, the server picker and the result dialog.

#include <QLabel>

#include "app/controllers/account_controller.h"
#include "app/controllers/local_results_controller.h"
#include "app/controllers/test_controller.h"
#include "app/dialogs/result_dialog.h"
#include "app/dialogs/server_dialog.h"
#include "app/main_window.h"
#include "app/pages/test_page.h"
#include "site/api_client.h"
#include "site/geo.h"
#include "ui/page_parts.h"

namespace mrv::app {

void MainWindow::load_initial() {
    // The catalogue, the location and (signed in) the profile are asked for side by side.
    tests->load_catalogue();
    tests->locate();
    if (account_->signed_in()) account_->load_profile(std::nullopt);
}

void MainWindow::connect_tests() {
    connect(tests, &TestController::located, this, [this](const Geo& geo) {
        const std::string line = place_of(geo);
        if (lbl_geo) lbl_geo->setText(line.empty() ? "Интернет" : ui::qs(line));
    });
    connect(tests, &TestController::catalogue_missing, this, [this] {
        toast("Серверы загружаются", "Подождите пару секунд и попробуйте снова.", "info");
    });
    connect(tests, &TestController::failed, this,
            [this](const QString& text) { toast("Ошибка", text, "error"); });
    connect(tests, &TestController::result_kept, local_results_,
            &LocalResultsController::note_kept);
}

void MainWindow::open_server_picker() {
    open_dialog("server", [this] {
        auto* dialog = new ServerDialog(this, tests->servers(), tests->selected());
        connect(dialog, &ServerDialog::server_chosen, tests, &TestController::select);
        return dialog;
    });
}

void MainWindow::show_result(const ResultRecord& result, const SavedMeasurement& saved) {
    if (result_dialog_) {
        result_dialog_->hide();
        result_dialog_->deleteLater();
    }
    auto* dialog = new ResultDialog(this, {result, saved, tests->geo(), api->site()});
    result_dialog_ = dialog;
    connect(dialog, &ResultDialog::copied, this,
            [this] { toast("Скопировано", "Текст результата в буфере обмена.", "success"); });
    connect(dialog, &ResultDialog::new_test_requested, this, [this] {
        show_page("test");
        tests->start();
    });
}

}  // namespace mrv::app
