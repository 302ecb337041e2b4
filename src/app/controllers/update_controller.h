#pragma once
// Updates on the window's side: the silent check soon after the start and every six hours, the
// manual check, and what a reply means — a banner, a tray balloon or the update dialog. The window
// shows what the controller announces.

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ui/toast_kind.h"
#include "update/release.h"

namespace mrv {
class Config;
class UpdateManager;
}  // namespace mrv

namespace mrv::app {

class Background;

class UpdateController : public QObject {
    Q_OBJECT

public:
    UpdateController(std::shared_ptr<UpdateManager> updater, std::shared_ptr<Config> config,
                     Background& background, QObject* parent = nullptr);

    // Asks the update service on a worker. A manual check tells what it found.
    void check(bool manual = true);
    // The first silent check, then one every six hours.
    void start_schedule();
    // What a check came to, for the user.
    void apply(const UpdateCheck& check, bool manual);
    // The dialog for the announced release; without one, a manual check first.
    void open();
    // The last newer release a check announced; kept when later checks find none.
    const std::optional<Release>& announced() const { return announced_; }

    // Downloads `release` on a worker and returns the download's number, which its reports
    // carry. The manager stops an older download itself.
    int download(const Release& release);
    // Hands the downloaded file to the installer; false when it could not be started.
    bool install(const std::filesystem::path& file);
    // The user put off `version`: silent checks no longer offer it.
    void dismiss(const std::string& version);

signals:
    // A short notice for the user (a toast).
    void told(const QString& title, const QString& message, ui::ToastKind kind);
    // A newer release is there: the banner shows its version.
    void release_announced(const QString& version);
    // A silent check found a release the user has not put off: a balloon on the tray icon.
    void balloon(const QString& title, const QString& message);
    // The update dialog for `release`.
    void dialog_requested(const Release& release);
    // Progress of download `download`; `total` is 0 when the size is unknown.
    void download_progress(int download, std::int64_t received, std::int64_t total);
    // Download `download` has ended: with the stored file, or without one when it failed.
    void download_finished(int download, const std::optional<std::filesystem::path>& file);

private:
    void tick();

    std::shared_ptr<UpdateManager> updater_;
    std::shared_ptr<Config> config_;
    Background& background_;
    std::optional<Release> announced_;
    int downloads_ = 0;
};

}  // namespace mrv::app
