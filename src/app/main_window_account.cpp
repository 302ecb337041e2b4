// The account pages in the shell: the profile and history pages given their controllers, what
// they ask of the shell, and the toasts of the results kept on this computer.

#include "app/controllers/account_controller.h"
#include "app/controllers/local_results_controller.h"
#include "app/controllers/update_controller.h"
#include "app/main_window.h"
#include "app/pages/history_page.h"
#include "app/pages/profile_page.h"

namespace mrv::app {

QWidget* MainWindow::page_profile() {
    profile_page_ = new ProfilePage(*account_, page_host_);
    connect(profile_page_, &ProfilePage::settings_requested, this, &MainWindow::open_settings);
    connect(profile_page_, &ProfilePage::updates_requested, updates_,
            [this] { updates_->check(true); });
    connect(profile_page_, &ProfilePage::site_requested, this,
            [this](const QString& path) { open_site(path.toStdString()); });
    return profile_page_;
}

QWidget* MainWindow::page_history() {
    history_page_ = new HistoryPage(*account_, *local_results_, desktop_, page_host_);
    connect(history_page_, &HistoryPage::sign_in_requested, this,
            [this] { show_page(Page::Profile); });
    return history_page_;
}

void MainWindow::connect_local_results() {
    connect(local_results_, &LocalResultsController::store_replaced, this,
            [this](const QString& kept_as) {
                toast("База результатов была повреждена",
                      "Она сохранена как " + kept_as + ", начата новая.", ui::ToastKind::Error);
            });
    connect(local_results_, &LocalResultsController::keep_failed, this,
            [this](const QString& error) {
                toast("Результат не сохранён на компьютере", error, ui::ToastKind::Error);
            });
}

}  // namespace mrv::app
