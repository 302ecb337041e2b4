// The update flow on the window's side: silent and manual checks on workers, the banner, the
// tray balloon.

#include <QLabel>
#include <QTimer>

#include "app/client_app.h"
#include "app/schedule.h"
#include "app/update_dialog.h"
#include "update/update_manager.h"
#include "util/json_text.h"
#include "util/version.h"

namespace mrv::app {

void ClientApp::check_updates(bool manual) {
    if (manual) toast("Проверка обновлений", "Запрашиваем сервер…", "info");
    // No reply when the service could not be asked.
    background_.run(
        "update check", this, [updater = updater] { return updater->check(true); },
        [this, manual](const std::optional<Json>& reply) { apply_update(reply, manual); });
}

void ClientApp::auto_update_tick() {
    // Armed first, so that the next tick comes whatever this check runs into.
    QTimer::singleShot(schedule::UPDATE_CHECK_PERIOD, this, [this] { auto_update_tick(); });
    check_updates(false);
}

void ClientApp::apply_update(const std::optional<Json>& reply, bool manual) {
    if (!reply || !reply->is_object() || reply->value("success", Json()) != true) {
        if (manual) toast("Нет связи", "Не удалось проверить обновления.", "error");
        return;
    }
    const Json release = announced_release(*reply);
    if (reply->value("needs_update", Json()) != true || release.empty()) {
        if (manual)
            toast("Обновлений нет", QString("Установлена версия %1.").arg(APP_VERSION), "success");
        return;
    }
    update_info = *reply;
    show_banner();
    if (manual) {
        open_update();
        return;
    }
    const std::string version = display_member_text(release, "version");
    if (settings().dismissed_update() != version)
        notify_tray("Доступно обновление", QString::fromStdString("Miravel " + version));
}

void ClientApp::show_banner() {
    if (!update_info || !banner) return;
    banner_label->setText(QString::fromStdString(
        "Доступна версия " + display_member_text(announced_release(*update_info), "version")));
    banner->show();
}

void ClientApp::open_update() {
    if (!update_info) {
        check_updates(true);
        return;
    }
    open_dialog(
        "update", [this] { return new UpdateDialog(this, *update_info); }, true);
}

}  // namespace mrv::app
