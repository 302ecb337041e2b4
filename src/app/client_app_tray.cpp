// The window's background life: hiding into the tray on close or minimise, the tray icon and its
// menu, its balloons, and the program's one way out.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/client_app.h"
#include "engine/speed_test_engine.h"
#include "site/api_client.h"
#include "ui/icons.h"
#include "update/update_manager.h"

namespace mrv::app {
namespace {

constexpr int HIDE_AFTER_MINIMISE_MS = 100;
constexpr int QUICK_TEST_DELAY_MS = 400;

}  // namespace

void ClientApp::closeEvent(QCloseEvent* event) {
    // The window is never closed by the toolkit: it either hides or the process ends.
    event->ignore();
    on_close();
}

void ClientApp::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) on_unmap();
}

void ClientApp::on_unmap() {
    if (!isMinimized() || !settings().minimize_to_tray()) return;
    // Hiding while the window manager is still minimising confuses some of them.
    QTimer::singleShot(HIDE_AFTER_MINIMISE_MS, this, [this] {
        if (isMinimized()) hide_to_tray();
    });
}

void ClientApp::hide_to_tray() {
    hide();
    // Without a tray the window comes back only through a second launch.
    if (tray_icon || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_icon = make_tray_icon();
}

QSystemTrayIcon* ClientApp::make_tray_icon() {
    auto* icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(mrv::ui::make_tray_image(64))), this);
    icon->setObjectName("MiravelPC");
    icon->setToolTip(APP_TITLE);
    // A menu cannot be owned by an icon, so it goes when its icon goes.
    auto* menu = new QMenu();
    connect(icon, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->setDefaultAction(menu->addAction("Открыть", this, &ClientApp::tray_show));
    menu->addAction("Быстрый тест", this, &ClientApp::tray_test);
    menu->addAction("Выход", this, &ClientApp::tray_exit);
    icon->setContextMenu(menu);
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) tray_show();
    });
    icon->show();
    return icon;
}

void ClientApp::drop_tray_icon() {
    if (!tray_icon) return;
    tray_icon->hide();
    // Later: this may run inside the icon's own menu or activation signal.
    tray_icon->deleteLater();
    tray_icon = nullptr;
}

void ClientApp::tray_show() {
    drop_tray_icon();
    bring_to_front();
}

void ClientApp::tray_test() {
    tray_show();
    QTimer::singleShot(QUICK_TEST_DELAY_MS, this, [this] { start_test(); });
}

void ClientApp::tray_exit() {
    quit_app();
}

void ClientApp::notify_tray(const QString& title, const QString& message) {
    if (tray_icon) tray_icon->showMessage(title, message, QSystemTrayIcon::Information);
}

void ClientApp::on_close() {
    if (settings().minimize_to_tray())
        hide_to_tray();
    else
        quit_app();
}

void ClientApp::quit_app() {
    drop_tray_icon();
    hide();
    // Work under way is told to end: the test run, the site's requests, an update check or
    // download. Each notices within about a second, and the window waits for its workers when it
    // is destroyed after the event loop. Every setting was written to the file when it changed;
    // the keyring gets what is still on its way (each call is bounded).
    if (runs_started != 0) engine->cancel(runs_started);
    api->close();
    updater->stop();
    cfg->flush_credentials();
    QCoreApplication::exit(0);
}

}  // namespace mrv::app
