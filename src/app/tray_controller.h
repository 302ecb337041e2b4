#pragma once
// The program's icon in the system tray while the window is hidden: its menu (open, quick test,
// exit), a click that opens the window, and its balloons. The window decides when the icon is
// shown and what the choices do.

#include <QObject>
#include <QPointer>
#include <QString>

class QIcon;
class QSystemTrayIcon;

namespace mrv::app {

// The tray image at the sizes trays ask for, each drawn at its own size: a tray takes the size it
// shows times the screen's pixel ratio (22 at 1.5 is 33 pixels), and the icon then reduces the
// nearest larger image a little instead of enlarging a small one.
QIcon tray_icon();

class TrayController : public QObject {
    Q_OBJECT

public:
    explicit TrayController(QObject* parent = nullptr);

    // Shows the icon, once; nothing happens without a system tray.
    void show_icon();
    // Removes the icon. Safe inside the icon's own menu or click.
    void hide_icon();
    // The icon while it is shown, else null.
    QSystemTrayIcon* icon() const;
    // A balloon on the icon, when it is shown.
    void notify(const QString& title, const QString& message);

signals:
    void open_requested();
    void quick_test_requested();
    void exit_requested();

private:
    QPointer<QSystemTrayIcon> icon_;
};

}  // namespace mrv::app
