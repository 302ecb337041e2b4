// Updates on the window's side: the banner, the tray balloon, toasts and the update dialog, as the
// update controller announces them.

#include <QLabel>
#include <QTimer>

#include "app/controllers/schedule.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/update_dialog.h"
#include "app/main_window.h"
#include "app/tray_controller.h"
#include "ui/dialog_slot.h"

namespace mrv::app {

void MainWindow::connect_updates() {
    connect(updates_, &UpdateController::told, this, &MainWindow::toast);
    connect(updates_, &UpdateController::release_announced, this, [this] { show_banner(); });
    connect(updates_, &UpdateController::balloon, tray_, &TrayController::notify);
    connect(updates_, &UpdateController::dialog_requested, this, &MainWindow::open_update_dialog);
}

void MainWindow::open_update_dialog(const Release& release) {
    // A newer announcement, or the banner asked again: the dialog starts afresh.
    ui::reopen(update_dialog_, [this, &release] {
        auto* dialog = new UpdateDialog(this, *updates_, release);
        connect(dialog, &UpdateDialog::installed, this, [this] {
            QTimer::singleShot(schedule::QUIT_AFTER_INSTALL, this, [this] { quit_app(); });
        });
        return dialog;
    });
}

void MainWindow::show_banner() {
    if (!updates_->announced() || !banner_) return;
    banner_label_->setText(
        QString::fromStdString("Доступна версия " + updates_->announced()->version));
    banner_->show();
}

}  // namespace mrv::app
