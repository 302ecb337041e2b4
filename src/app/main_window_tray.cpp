// The window's background life: hiding into the tray on close or minimise, what the tray's menu
// asks for, and the program's one way out.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

#include "app/controllers/test_controller.h"
#include "app/main_window.h"
#include "app/tray_controller.h"
#include "engine/speed_test_engine.h"
#include "site/api_client.h"
#include "update/update_manager.h"

namespace mrv::app {
namespace {

constexpr int HIDE_AFTER_MINIMISE_MS = 100;
constexpr int QUICK_TEST_DELAY_MS = 400;

}  // namespace

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window is never closed by the toolkit: it either hides or the process ends.
    event->ignore();
    on_close();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) on_unmap();
}

void MainWindow::on_unmap() {
    if (!isMinimized() || !settings().minimize_to_tray()) return;
    // Hiding while the window manager is still minimising confuses some of them.
    QTimer::singleShot(HIDE_AFTER_MINIMISE_MS, this, [this] {
        if (isMinimized()) hide_to_tray();
    });
}

void MainWindow::hide_to_tray() {
    hide();
    // Without a tray the window comes back only through a second launch.
    tray_->show_icon();
}

void MainWindow::show_from_tray() {
    tray_->hide_icon();
    bring_to_front();
}

void MainWindow::connect_tray() {
    connect(tray_, &TrayController::open_requested, this, &MainWindow::show_from_tray);
    connect(tray_, &TrayController::quick_test_requested, this, [this] {
        show_from_tray();
        QTimer::singleShot(QUICK_TEST_DELAY_MS, tests_, &TestController::start);
    });
    connect(tray_, &TrayController::exit_requested, this, &MainWindow::quit_app);
}

void MainWindow::on_close() {
    if (settings().minimize_to_tray())
        hide_to_tray();
    else
        quit_app();
}

void MainWindow::quit_app() {
    tray_->hide_icon();
    hide();
    // Work under way is told to end: the test run, the site's requests, an update check or
    // download. Each notices within about a second, and the window waits for its workers when it
    // is destroyed after the event loop. Every setting was written to the file when it changed;
    // the keyring gets what is still on its way (each call is bounded).
    tests_->abandon();
    api_->close();
    updater_->stop();
    cfg_->flush_credentials();
    QCoreApplication::exit(0);
}

}  // namespace mrv::app
