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

#include "settings/config.h"

namespace mrv {
class UpdateManager;
}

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
    // What a check's reply means; none: the service could not be asked.
    void apply(const std::optional<Json>& reply, bool manual);
    // The dialog for the announced release; without one, a manual check first.
    void open();
    // The last reply that announced a newer release; kept when later checks find none.
    const std::optional<Json>& announced() const { return announced_; }

    // Downloads `release` on a worker and returns the download's number, which its reports
    // carry. The manager stops an older download itself.
    int download(const Json& release);
    // Hands the downloaded file to the installer; false when it could not be started.
    bool install(const std::filesystem::path& file);
    // The user put off `version`: silent checks no longer offer it.
    void dismiss(const std::string& version);

signals:
    // A short notice for the user (a toast): title, text and its kind ("info", "success", …).
    void told(const QString& title, const QString& message, const std::string& kind);
    // A newer release is there: the banner shows its version.
    void release_announced(const QString& version);
    // A silent check found a release the user has not put off: a balloon on the tray icon.
    void balloon(const QString& title, const QString& message);
    // The update dialog for `reply`.
    void dialog_requested(const Json& reply);
    // Progress of download `download`; `total` is 0 when the size is unknown.
    void download_progress(int download, std::int64_t received, std::int64_t total);
    // Download `download` has ended: with the stored file, or without one when it failed.
    void download_finished(int download, const std::optional<std::filesystem::path>& file);

private:
    void tick();

    std::shared_ptr<UpdateManager> updater_;
    std::shared_ptr<Config> config_;
    Background& background_;
    std::optional<Json> announced_;
    int downloads_ = 0;
};

}  // namespace mrv::app
