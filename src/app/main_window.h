#pragma once
// The main window: holds the services it is given (settings, site client, updater), the engine and
// the workers, follows the application's theme; builds the shell (header, banner, pages, navigation
// bar), runs the start-up schedule and shows what its controllers announce (the test run, updates,
// the tray). Workers hand their values back through the background's deliveries. Tests find the
// shell's widgets by object name: "geo" (the provider line), "settings_button" (the header's),
// "banner_area" and "banner_text", and the navigation's "nav_test", "nav_providers", "nav_history"
// and "nav_profile".

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_services.h"
#include "app/controllers/background.h"
#include "app/controllers/engine_bridge.h"
#include "engine/server.h"
#include "results/result_store.h"
#include "settings/settings.h"
#include "ui/shell_theme.h"
#include "ui/toast_kind.h"

class QCloseEvent;
class QEvent;
class QLabel;
class QToolButton;
class QWidget;

namespace mrv {
struct ResultRecord;
struct SavedMeasurement;
class ApiClient;
class SpeedTestEngine;
class UpdateManager;
struct Release;
}  // namespace mrv

namespace mrv::app {

class AccountController;
class CatalogueController;
class HistoryPage;
class LocalResultsController;
class ProfilePage;
class ResultDialog;
class ServerDialog;
class SettingSignals;
class SettingsDialog;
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

// The pages of the shell, in the order of the navigation bar.
enum class Page { Test, Providers, History, Profile };
inline constexpr std::size_t PAGE_COUNT = 4;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppServices services, StartOptions options = {});
    ~MainWindow() override;

    // --- the shell ---
    const ui::Palette& colors() const { return ui::shell_theme().shell(); }
    // Shows `page` alone, marks its button and has the page load what it shows.
    void show_page(Page page);
    Page current_page() const { return current_page_; }
    void toast(const QString& title, const QString& message,
               ui::ToastKind kind = ui::ToastKind::Info);
    // Restores and raises the window, also from the tray (a second launch asks for this).
    void bring_to_front();
    // Where the workers hand their values back; tests hold the deliveries there.
    Background& background() { return background_; }

    // --- the test flow: the catalogue, the location and (signed in) the profile, side by side ---
    void load_initial();

    // --- the dialogs of the shell, the theme, the tray and the way out ---
    // Each dialog opens once: asked again, the open one is raised.
    void open_server_picker();
    void open_settings();
    // Refused while a test runs; otherwise stores the choice, and the window, its pages and its
    // dialogs follow the setting into the new colours.
    void change_theme(Theme theme);
    void hide_to_tray();
    // Hides the window, tells the work under way to end and leaves the event loop with status 0.
    void quit_app();

private:
    Settings settings() const { return Settings(cfg_); }
    void build_shell();
    QWidget* build_header(QWidget* parent);
    QWidget* build_nav(QWidget* parent);
    QWidget* build_banner(QWidget* parent);
    // The navigation buttons: the shown page's in the accent colour.
    void style_nav();
    void arm_schedule();
    void connect_tests();
    // The dialog for a completed test's `result` and the site's answer to saving it, in place of
    // the one of an earlier result.
    void show_result(const ResultRecord& result, const SavedMeasurement& saved);
    // The account pages (profile, history) with their controllers; the toasts of the results
    // store.
    QWidget* page_history();
    QWidget* page_profile();
    void connect_local_results();
    // Opens the site's base address followed by `path` in the desktop's browser.
    void open_site(const std::string& path);
    // The window in the colours the theme setting names now.
    void apply_theme_setting();

    // picker, tray, settings, updates
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void on_unmap();
    void show_from_tray();
    void on_close();
    void connect_tray();
    void connect_updates();
    void show_banner();
    void open_update_dialog(const Release& release);

    std::shared_ptr<Config> cfg_;
    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<UpdateManager> updater_;
    // Where exports go, what the user agrees to, where the site's pages open.
    Desktop desktop_;
    StartOptions options_;
    Page current_page_ = Page::Test;

    // Widgets of the shell (built once by build_shell); the pages and their buttons in the order
    // of Page.
    QWidget* shell_ = nullptr;
    QWidget* page_host_ = nullptr;
    QLabel* lbl_geo_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* banner_label_ = nullptr;
    std::array<QWidget*, PAGE_COUNT> pages_{};
    std::array<QToolButton*, PAGE_COUNT> nav_{};

    // The account: signing in and out, the profile and the saved measurements.
    AccountController* account_ = nullptr;
    // The results kept on this computer.
    LocalResultsController* local_results_ = nullptr;
    ProfilePage* profile_page_ = nullptr;
    HistoryPage* history_page_ = nullptr;
    // The providers' rating: the kept choice and what is loaded for it.
    CatalogueController* catalogue_ = nullptr;
    // Runs the speed tests and passes on the reports of the one under way.
    TestController* tests_ = nullptr;
    TestPage* test_page_ = nullptr;
    // Checks for updates and says what they found.
    UpdateController* updates_ = nullptr;
    // The icon in the tray while the window is hidden there.
    TrayController* tray_ = nullptr;
    // Each setting written, from any thread, as it changes; the theme and the open settings
    // dialog follow it.
    SettingSignals* setting_signals_ = nullptr;

    // The shell's dialogs, each at most once.
    QPointer<ServerDialog> server_dialog_;
    QPointer<SettingsDialog> settings_dialog_;
    QPointer<UpdateDialog> update_dialog_;
    QPointer<ResultDialog> result_dialog_;

    // Declared last, destroyed first: every worker has ended before the rest goes.
    Background background_{8};
};

}  // namespace mrv::app
