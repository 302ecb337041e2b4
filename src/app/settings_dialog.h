#pragma once
// The program's settings: the colour theme, start at log-on, closing into the tray, a manual
// update check, a word about the program and the links to the site's terms and privacy pages.
// Every control stores its own setting the moment it changes.

#include <QDialog>

class QComboBox;
class QPushButton;

namespace mrv::app {

class ClientApp;
class SwitchButton;

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Shows itself over `app` and holds the program's input while it lives.
    explicit SettingsDialog(ClientApp* app);

    void toggle_autostart();

    QComboBox* theme_menu() const { return theme_menu_; }
    SwitchButton* autostart_switch() const { return autostart_; }
    SwitchButton* tray_switch() const { return tray_; }

private:
    void build();
    QWidget* build_links();
    void check_updates();

    ClientApp* app_;
    QComboBox* theme_menu_ = nullptr;
    SwitchButton* autostart_ = nullptr;
    SwitchButton* tray_ = nullptr;
};

}  // namespace mrv::app
