// The window's dialogs for the server and the settings, and the live theme switch.

#include "app/client_app.h"
#include "app/server_dialog.h"
#include "app/settings_dialog.h"
#include "app/test_controller.h"
#include "ui/window_helpers.h"

namespace mrv::app {

void ClientApp::open_server_picker() {
    open_dialog("server", [this] { return new ServerDialog(this); });
}

void ClientApp::open_settings() {
    open_dialog("settings", [this] { return new SettingsDialog(this); });
}

void ClientApp::change_theme(Theme theme) {
    if (tests->running()) {
        toast("Идёт замер", "Смените тему после завершения теста.", "info");
        return;
    }
    settings().set_theme(theme);
    palette_ = &palette_for(theme);
    mrv::ui::apply_appearance(palette_->dark);
    // Before the rebuild: the new gauge and graph take their colours from the theme manager.
    tm.set_dark(palette_->dark);
    build_shell();
    mrv::ui::enable_dark_titlebar(this, palette_->dark);
}

}  // namespace mrv::app
