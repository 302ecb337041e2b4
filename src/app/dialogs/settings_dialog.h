#pragma once
// The program's settings: the colour theme, start at log-on, closing into the tray, the address
// family and the network interface of the measurement's connections, a manual update check, a word
// about the program and the links to the site's terms and privacy pages. The dialog shows the
// choices it is given and says at once what the user changes; the window stores them, and shows it
// the settings that change elsewhere while it is open.

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "platform/network_interfaces.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QPushButton;

namespace mrv::ui {
class SwitchButton;
}  // namespace mrv::ui

namespace mrv::app {

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    struct Choices {
        Theme theme = Theme::Dark;
        bool autostart = false;
        bool minimize_to_tray = true;
        IpFamily family = IpFamily::Any;
        std::optional<std::string> net_interface;  // nothing: auto
        bool interface_fallback = false;
        // The computer's interfaces; those that are up (loopback aside) are offered.
        std::vector<NetworkInterface> interfaces;
    };

    // Shows itself over `window` and holds the program's input while it lives.
    SettingsDialog(QWidget* window, const Choices& shown);

    // Shows `stored`'s value of `key` in its control, not as a change of the user's; other keys
    // change nothing.
    void show_setting(SettingKey key, const Choices& stored);

    QComboBox* theme_menu() const { return theme_menu_; }
    ui::SwitchButton* autostart_switch() const { return autostart_; }
    ui::SwitchButton* tray_switch() const { return tray_; }
    QComboBox* family_menu() const { return family_menu_; }
    QComboBox* interface_menu() const { return interface_menu_; }
    QCheckBox* fallback_box() const { return fallback_; }

signals:
    void theme_chosen(mrv::Theme theme);
    void autostart_changed(bool on);
    void minimize_to_tray_changed(bool on);
    void ip_family_chosen(mrv::IpFamily family);
    // Nothing: auto.
    void interface_chosen(const std::optional<std::string>& name);
    void interface_fallback_changed(bool on);
    // The dialog has closed itself for the check.
    void update_check_requested();
    // One of the site's pages, by its path.
    void site_page_requested(const std::string& path);

private:
    void build(const Choices& shown);
    QHBoxLayout* build_family_row(IpFamily shown);
    QHBoxLayout* build_interface_row(const Choices& shown);
    // Selects the item of `name` (nothing: auto), adding one that says it is gone when the system
    // no longer lists it.
    void select_interface(const std::optional<std::string>& name);
    QWidget* build_links();
    void check_updates();

    QComboBox* theme_menu_ = nullptr;
    ui::SwitchButton* autostart_ = nullptr;
    ui::SwitchButton* tray_ = nullptr;
    QComboBox* family_menu_ = nullptr;
    QComboBox* interface_menu_ = nullptr;
    QCheckBox* fallback_ = nullptr;
};

}  // namespace mrv::app
