/*
 * Checks for new releases on a timer or on request, downloads them on a worker and announces what
 * it finds through signals. Every check ends in apply(), where the manual flag decides how much is
 * said: a requested check reports each outcome, a scheduled one speaks up only for a release. The
 * release last found is remembered, so open() can show it without asking the server again.
 */
#include "app/controllers/update_controller.h"

#include <QTimer>

#include "app/controllers/background.h"
#include "app/controllers/schedule.h"
#include "settings/settings.h"
#include "update/update_manager.h"
#include "util/version.h"

namespace mrv::app {

UpdateController::UpdateController(std::shared_ptr<UpdateManager> updater,
                                   std::shared_ptr<Config> config, Background& background,
                                   QObject* parent)
    : QObject(parent),
      updater_(std::move(updater)),
      config_(std::move(config)),
      background_(background) {}

void UpdateController::check(bool manual) {
    if (manual) emit told("Проверка обновлений", "Запрашиваем сервер…", ui::ToastKind::Info);
    background_.run(
        "update check", this,
        [updater = updater_] { return update_check_of(updater->check(true)); },
        [this, manual](const UpdateCheck& check) { apply(check, manual); });
}

void UpdateController::start_schedule() {
    QTimer::singleShot(schedule::FIRST_UPDATE_CHECK, this, [this] { check(false); });
    // The first check comes after 5 seconds, the first tick after 6 hours, and each tick arms the
    // next one.
    QTimer::singleShot(schedule::UPDATE_CHECK_PERIOD, this, [this] { tick(); });
}

void UpdateController::tick() {
    // Armed first, so that the next tick comes whatever this check runs into.
    QTimer::singleShot(schedule::UPDATE_CHECK_PERIOD, this, [this] { tick(); });
    check(false);
}

void UpdateController::apply(const UpdateCheck& check, bool manual) {
    if (!check.answered) {
        if (manual)
            emit told("Нет связи", "Не удалось проверить обновления.", ui::ToastKind::Error);
        return;
    }
    if (!check.release) {
        if (manual)
            emit told("Обновлений нет", QString("Установлена версия %1.").arg(APP_VERSION),
                      ui::ToastKind::Success);
        return;
    }
    // Remembered after silent checks too. A later check that gets no answer or finds no release
    // does not clear it.
    announced_ = check.release;
    const std::string& version = announced_->version;
    emit release_announced(QString::fromStdString(version));
    if (manual) {
        emit dialog_requested(*announced_);
        return;
    }
    // A dismissal silences the balloon for exactly that version: with 1.4 dismissed, 1.5 is still
    // shown. The announcement above goes out either way, and a requested check ignores the
    // dismissal.
    if (Settings(config_).dismissed_update() != version)
        emit balloon("Доступно обновление", QString::fromStdString("Miravel " + version));
}

int UpdateController::download(const Release& release) {
    // Each download has its own number, returned to the caller and carried by its signals, so
    // progress from an earlier download can be told from that of the current one.
    const int download = ++downloads_;
    background_.run(
        "update download", this,
        // `this` is only used by the progress's apply, which runs while the controller lives.
        [this, &background = background_, updater = updater_, release,
         self = QPointer<QObject>(this), download] {
            return updater->download(release, [&](std::int64_t received, std::int64_t total) {
                // The progress callback runs inside the download on the worker, so the figures are
                // posted to the controller's side instead of being emitted here.
                background.post("update progress", self, std::pair(received, total),
                                [this, download](const std::pair<std::int64_t, std::int64_t>& at) {
                                    emit download_progress(download, at.first, at.second);
                                });
            });
        },
        [this, download](const std::optional<std::filesystem::path>& file) {
            // The file may be absent, so receivers must check it before installing.
            emit download_finished(download, file);
        });
    return download;
}

bool UpdateController::install(const std::filesystem::path& file) {
    return updater_->install(file, "--updated");
}

void UpdateController::dismiss(const std::string& version) {
    Settings(config_).set_dismissed_update(version);
}

void UpdateController::open() {
    if (!announced_) {
        // With nothing announced yet this becomes a requested check; if it finds a release,
        // apply() asks for the dialog itself.
        check(true);
        return;
    }
    emit dialog_requested(*announced_);
}

}  // namespace mrv::app
