#pragma once
// The dialog that offers a newer release: what it brings, a download with its progress, and the
// hand-over to the installer. A mandatory release cannot be postponed. Its parts are named
// "progress", "status", "install", "later", "notes" and "meta".

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "update/release.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace mrv::app {

class UpdateController;

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    // Offers `release`; shows itself over `window` and holds the program's input while it lives.
    // `updates` downloads and installs.
    UpdateDialog(QWidget* window, UpdateController& updates, Release release);

    // What the download of this dialog has received so far; `total` is 0 when unknown.
    void set_progress(std::int64_t received, std::int64_t total);

signals:
    // The installer has started; the program should end soon.
    void installed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void later();
    void install();
    // The download ended: with the stored file, or without one when it failed.
    void download_ended(const std::optional<std::filesystem::path>& file);
    void build();
    QWidget* build_buttons();
    // `colour` is a palette token such as "@danger_text".
    void set_status(const QString& text, const QString& colour);

    UpdateController& updates_;
    Release release_;
    // The number of this dialog's download; 0 before the first.
    int download_ = 0;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* btn_install_ = nullptr;
    QPushButton* btn_later_ = nullptr;
};

// The line under the notes: the date and time of publication, the size and "обязательное",
// those present, joined by " · ".
std::string release_meta_line(const Release& release);

}  // namespace mrv::app
