#pragma once
// The main window: holds the services it is given (settings, site client, updater), the engine and
// the workers, follows the application's theme; builds the shell (header, banner, pages, navigation
// bar), runs the start-up schedule and shows what its controllers announce (the test run, updates,
// the tray). Workers hand their values back through the background's deliveries.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_services.h"
#include "app/controllers/background.h"
#include "app/controllers/engine_bridge.h"
#include "engine/server.h"
#include "settings/settings.h"
#include "ui/shell_theme.h"

class QCloseEvent;
class QEvent;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace mrv {
struct ApiReply;
struct ResultRecord;
struct SavedMeasurement;
class ApiClient;
class SpeedTestEngine;
class UpdateManager;
}  // namespace mrv

namespace mrv::app {

class AccountController;
class CatalogueController;
class HistoryPage;
class LocalResultsController;
class ProfilePage;
class ResultDialog;
class SettingSignals;
class TestController;
class TrayController;
class UpdateController;
class TestPage;
class UpdateDialog;

struct StartOptions {
    bool minimized = false;  // --minimized
    bool updated = false;    // --updated
    static StartOptions from_arguments(const QStringList& args);
};

// The shell's colours for `theme`; Theme::System follows the system.
const ui::Palette& palette_for(Theme theme);

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppServices services, StartOptions options = {});
    ~MainWindow() override;

    // --- services of the shell ---
    const ui::Palette& colors() const { return ui::shell_theme().shell(); }
    // The dialog last opened under `key` when it still exists and `replace` is false (raised);
    // otherwise a new one from `factory`, replacing the old one.
    QWidget* open_dialog(const std::string& key, const std::function<QWidget*()>& factory,
                         bool replace = false);
    void show_page(const std::string& key);
    void toast(const QString& title, const QString& message, const std::string& kind = "info");
    QPixmap icon_pixmap(const std::string& name, int size, const QColor& color) const;
    // Restores and raises the window, also from the tray (a second launch asks for this).
    void bring_to_front();

    // --- the test flow ---
    void load_initial();

    // --- server picker, tray and closing, settings, updates ---
    void open_server_picker();
    void open_settings();
    // Refused while a test runs; otherwise stores the choice, and the window, its pages and its
    // dialogs follow the setting into the new colours.
    void change_theme(Theme theme);
    void on_unmap();
    void hide_to_tray();
    void show_from_tray();
    void on_close();
    // Hides the window, tells the work under way to end and leaves the event loop with status 0.
    void quit_app();

    // Opens the site's base address followed by `path` in the desktop's browser.
    void open_site(const std::string& path);

    // --- what the workers bring back (UI thread) ---
    // The dialog for the release an update check's `reply` announced.
    UpdateDialog* make_update_dialog(const Json& reply);

    // --- state (UI thread) ---
    std::shared_ptr<Config> cfg;
    Settings settings() const { return Settings(cfg); }
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<EngineBridge> bridge;
    std::shared_ptr<SpeedTestEngine> engine;
    std::shared_ptr<UpdateManager> updater;

    std::string current_page = "test";

    // Widgets of the shell (built once by build_shell).
    QWidget* shell = nullptr;
    QLabel* lbl_geo = nullptr;
    QPushButton* btn_theme = nullptr;
    QWidget* page_host = nullptr;
    std::map<std::string, QWidget*> pages;
    std::map<std::string, QToolButton*> nav;
    QWidget* banner = nullptr;
    QLabel* banner_label = nullptr;
    TestPage* test_page = nullptr;

    // The providers' rating: the kept choice and what is loaded for it.
    CatalogueController* catalogue = nullptr;
    // Runs the speed tests and passes on the reports of the one under way.
    TestController* tests = nullptr;
    // Checks for updates and says what they found.
    UpdateController* updates = nullptr;
    // The icon in the tray while the window is hidden there.
    TrayController* tray = nullptr;
    // Each setting written, from any thread, as it changes; the theme and the open settings
    // dialog follow it.
    SettingSignals* setting_signals = nullptr;

    Background& background() { return background_; }
    const std::map<std::string, QPointer<QWidget>>& dialogs() const { return dialogs_; }

private:
    void build_shell();
    QWidget* build_header(QWidget* parent);
    QWidget* build_nav(QWidget* parent);
    QWidget* build_banner(QWidget* parent);
    // The navigation buttons: the shown page's in the accent colour.
    void style_nav();
    void arm_schedule();
    void connect_tests();
    // The account pages (profile, history) with their controllers; the toasts of the results
    // store.
    QWidget* page_history();
    QWidget* page_profile();
    void connect_local_results();
    // The dialog for a completed test's `result` and the site's answer to saving it, in place of
    // the one of an earlier result.
    void show_result(const ResultRecord& result, const SavedMeasurement& saved);
    // The window in the colours the theme setting names now.
    void apply_theme_setting();

    // account and catalogue pages

    // The account: signing in and out, the profile and the saved measurements.
    AccountController* account_ = nullptr;
    // The results kept on this computer.
    LocalResultsController* local_results_ = nullptr;
    ProfilePage* profile_page_ = nullptr;
    HistoryPage* history_page_ = nullptr;
    // Where exports go, what the user agrees to, where the site's pages open.
    Desktop desktop_;
    StartOptions options_;
    std::map<std::string, QPointer<QWidget>> dialogs_;
    QPointer<ResultDialog> result_dialog_;
    // Declared last, destroyed first: every worker has ended before the rest goes.
    Background background_{8};

    // picker, tray, settings, updates
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void connect_tray();
    void connect_updates();
    void show_banner();
};

}  // namespace mrv::app
