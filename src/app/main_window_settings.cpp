// The window's settings dialog and the live theme switch.

#include "app/controllers/setting_signals.h"
#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/settings_dialog.h"
#include "app/main_window.h"
#include "platform/autostart.h"
#include "ui/dialog_slot.h"
#include "ui/window_helpers.h"

namespace mrv::app {
namespace {

// A snapshot of the stored settings, with the network interfaces listed anew on each call. If the
// listing fails the dialog gets an empty list, and the rest of the choices are still filled.
SettingsDialog::Choices choices_of(const Settings& stored) {
    return {.theme = stored.theme(),
            .autostart = stored.autostart(),
            .minimize_to_tray = stored.minimize_to_tray(),
            .family = stored.ip_family(),
            .net_interface = stored.network_interface(),
            .interface_fallback = stored.interface_fallback(),
            .interfaces = list_network_interfaces().value_or(std::vector<NetworkInterface>{})};
}

}  // namespace

// Each change in the dialog is stored as soon as it is made; there is no common apply step, so
// closing the dialog has nothing to save or undo.
void MainWindow::open_settings() {
    ui::raise_or_open(settings_dialog_, [this] {
        auto* dialog = new SettingsDialog(this, choices_of(settings()));
        // The dialog is the connection's context, so Qt drops the connection when the dialog is
        // destroyed and the captured pointer is not used after that. Settings changed outside the
        // dialog show up in it the same way.
        connect(setting_signals_, &SettingSignals::changed, dialog, [this, dialog](SettingKey key) {
            dialog->show_setting(key, choices_of(settings()));
        });
        connect(dialog, &SettingsDialog::theme_chosen, this, &MainWindow::change_theme);
        connect(dialog, &SettingsDialog::autostart_changed, this, [this](bool on) {
            settings().set_autostart(on);
            // A refusal of the system changes nothing here: the choice is stored either way.
            set_autostart(on);
        });
        connect(dialog, &SettingsDialog::ip_family_chosen, this,
                [this](IpFamily family) { settings().set_ip_family(family); });
        connect(dialog, &SettingsDialog::interface_chosen, this,
                [this](const std::optional<std::string>& name) {
                    // The optional is handed on as it is, so a choice without a name reaches the
                    // settings as such and not as an empty string.
                    settings().set_network_interface(name);
                });
        connect(dialog, &SettingsDialog::interface_fallback_changed, this,
                [this](bool on) { settings().set_interface_fallback(on); });
        connect(dialog, &SettingsDialog::minimize_to_tray_changed, this,
                [this](bool on) { settings().set_minimize_to_tray(on); });
        connect(dialog, &SettingsDialog::update_check_requested, updates_,
                [this] { updates_->check(true); });
        connect(dialog, &SettingsDialog::site_page_requested, this, &MainWindow::open_site);
        return dialog;
    });
}

// Refused while a test is running, with a toast and before anything is stored, so the setting and
// the look stay together.
void MainWindow::change_theme(Theme theme) {
    if (tests_->running()) {
        toast("Идёт замер", "Смените тему после завершения теста.", ui::ToastKind::Info);
        return;
    }
    // A setting stored again is not announced, but the system's theme is asked again.
    const bool unchanged = settings().theme() == theme;
    // `unchanged` has to be read before this store; afterwards the two themes would compare equal
    // whatever was chosen. Storing a different theme leaves the repaint to the change's
    // announcement, storing the same one applies it directly below.
    settings().set_theme(theme);
    if (unchanged) apply_theme_setting();
}

// palette_for() turns the setting into a palette, whose is_dark switches the shell theme. The
// title bar belongs to the system's window frame, not to the widgets, so it is switched
// separately.
void MainWindow::apply_theme_setting() {
    ui::shell_theme().set_dark(palette_for(settings().theme()).is_dark);
    mrv::ui::enable_dark_titlebar(this, colors().is_dark);
}

}  // namespace mrv::app
