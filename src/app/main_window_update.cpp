// Updates on the window's side: the banner, the tray balloon, toasts and the update dialog, as the
// update controller announces them.

#include <QLabel>
#include <QTimer>

#include "app/controllers/update_controller.h"
#include "app/dialogs/update_dialog.h"
#include "app/main_window.h"
#include "app/schedule.h"
#include "app/tray_controller.h"
#include "util/json_text.h"

namespace mrv::app {

void MainWindow::connect_updates() {
    connect(updates, &UpdateController::told, this, &MainWindow::toast);
    connect(updates, &UpdateController::release_announced, this, [this] { show_banner(); });
    connect(updates, &UpdateController::balloon, tray, &TrayController::notify);
    connect(updates, &UpdateController::dialog_requested, this, [this](const Json& reply) {
        open_dialog(
            "update", [this, reply] { return make_update_dialog(reply); }, true);
    });
}

UpdateDialog* MainWindow::make_update_dialog(const Json& reply) {
    auto* dialog = new UpdateDialog(this, *updates, reply);
    connect(dialog, &UpdateDialog::installed, this, [this] {
        QTimer::singleShot(schedule::QUIT_AFTER_INSTALL, this, [this] { quit_app(); });
    });
    return dialog;
}

void MainWindow::show_banner() {
    if (!updates->announced() || !banner) return;
    banner_label->setText(QString::fromStdString(
        "Доступна версия " +
        display_member_text(announced_release(*updates->announced()), "version")));
    banner->show();
}

}  // namespace mrv::app
