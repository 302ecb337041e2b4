/*
 * Keeps at most one tray icon and turns its menu choices and clicks into signals, leaving what
 * they do to the receiver. The pointer to the icon doubles as the shown state: showing, hiding and
 * balloons all test it first.
 */
#include "app/tray_controller.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/program.h"
#include "ui/icons.h"

namespace mrv::app {

QIcon tray_icon() {
    QIcon icon;
    for (const int size : {16, 20, 22, 24, 32, 40, 44, 48, 64, 96, 128})
        icon.addPixmap(QPixmap::fromImage(mrv::ui::make_tray_image(size)));
    return icon;
}

TrayController::TrayController(QObject* parent) : QObject(parent) {}

void TrayController::show_icon() {
    if (icon_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    auto* icon = new QSystemTrayIcon(tray_icon(), this);
    icon->setObjectName("MiravelPC");
    icon->setToolTip(APP_TITLE);
    // A menu cannot be owned by an icon, so it goes when its icon goes.
    auto* menu = new QMenu();
    // The menu has no parent, so this connection is what frees it.
    connect(icon, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->setDefaultAction(menu->addAction("Открыть", this, &TrayController::open_requested));
    menu->addAction("Быстрый тест", this, &TrayController::quick_test_requested);
    menu->addAction("Выход", this, &TrayController::exit_requested);
    icon->setContextMenu(menu);
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // Other reasons, such as the context click that brings up the menu, must not open the
        // window.
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
            emit open_requested();
    });
    icon->show();
    icon_ = icon;
}

void TrayController::hide_icon() {
    if (!icon_) return;
    icon_->hide();
    // Later: this may run inside the icon's own menu or activation signal.
    icon_->deleteLater();
    // Cleared before the object is really deleted, so that show_icon() can make a new icon at
    // once.
    icon_ = nullptr;
}

QSystemTrayIcon* TrayController::icon() const {
    return icon_;
}

void TrayController::notify(const QString& title, const QString& message) {
    if (icon_) icon_->showMessage(title, message, QSystemTrayIcon::Information);
}

}  // namespace mrv::app
