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
#include "ui/dialog_slot.h"
#include "ui/page_parts.h"

namespace mrv::app {

void MainWindow::load_initial() {
    // The catalogue, the location and (signed in) the profile are asked for side by side.
    tests_->load_catalogue();
    tests_->locate();
    if (account_->signed_in()) account_->load_profile(std::nullopt);
}

void MainWindow::connect_tests() {
    connect(tests_, &TestController::located, this, [this](const Geo& geo) {
        const std::string line = place_of(geo);
        if (lbl_geo_) lbl_geo_->setText(line.empty() ? "Интернет" : ui::qs(line));
    });
    connect(tests_, &TestController::catalogue_missing, this, [this] {
        toast("Серверы загружаются", "Подождите пару секунд и попробуйте снова.",
              ui::ToastKind::Info);
    });
    connect(tests_, &TestController::failed, this,
            [this](const QString& text) { toast("Ошибка", text, ui::ToastKind::Error); });
    connect(tests_, &TestController::result_kept, local_results_,
            &LocalResultsController::note_kept);
}

void MainWindow::open_server_picker() {
    ui::raise_or_open(server_dialog_, [this] {
        auto* dialog = new ServerDialog(this, tests_->servers(), tests_->selected());
        connect(dialog, &ServerDialog::server_chosen, tests_, &TestController::select);
        return dialog;
    });
}

void MainWindow::show_result(const ResultRecord& result, const SavedMeasurement& saved) {
    auto* dialog = ui::reopen(result_dialog_, [&] {
        return new ResultDialog(this, {result, saved, tests_->geo(), api_->site()});
    });
    connect(dialog, &ResultDialog::copied, this, [this] {
        toast("Скопировано", "Текст результата в буфере обмена.", ui::ToastKind::Success);
    });
    connect(dialog, &ResultDialog::new_test_requested, this, [this] {
        show_page(Page::Test);
        tests_->start();
    });
}

}  // namespace mrv::app
