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
struct ApiReply;
class ApiClient;
class SpeedTestEngine;
class UpdateManager;
struct Release;
}  // namespace mrv

namespace mrv::app {

class AccountController;
class CatalogueController;
class HistoryPage;
class ProfilePage;
class ProviderDialog;
class ProvidersPage;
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

    // --- the test flow ---
    void load_initial();
    // Starts a test against the chosen server once the catalogue is there.
    void start_test();
    void cancel_test();
    // Keeps the result on this computer and sends it to the site, on a worker; the answer is
    // tagged with `number`, the result's.
    void save_result(const ResultRecord& record, std::uint64_t number);
    void update_server_pill();

    // --- what the test page shows of the run under way ---
    void show_running();
    void show_ping(const PingResult& ping);
    void show_phase(Phase phase);
    void show_tick(const Tick& tick);
    void show_phase_end(const PhaseEnd& end);
    void show_result(const ResultRecord& record);
    void show_failure(const QString& text);
    void show_run_end(RunEnd end);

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

    // --- the account and catalogue pages: each loader re-renders its page and loads on a worker
    // ---
    QWidget* page_providers();
    QWidget* page_history();
    QWidget* page_profile();
    void load_history();
    // The results kept on this computer: a page of them from `offset`, their export to a file the
    // user chooses, their deletion after a confirmation, and what keeping one came to.
    void load_local_results(int offset);
    void export_local_results();
    void clear_local_results();
    void report_kept(const KeptResult& kept);
    std::filesystem::path local_results_path() const { return result_store_path(cfg_->dir()); }
    // Where an export goes and whether the user agrees; tests answer in their place.
    static std::function<QString(QWidget*)> choose_export_file;
    static std::function<bool(QWidget*, const QString&)> confirm;
    void refresh_profile();
    void do_login();
    void do_register();
    void show_profile(const Json& reply, std::optional<int> view);
    void show_profile_stats(const Json& summary, int view);
    // Opens the site's base address followed by `path` through `browse`.
    void open_site(const std::string& path);
    // Where the site's pages open: the default browser, unless tests catch them.
    static std::function<void(const std::string&)> browse;
    // The pages of the shell.
    QPointer<ProfilePage> profile_page;
    QPointer<HistoryPage> history_page;
    QPointer<ProvidersPage> providers_page;

    // --- what the workers bring back (UI thread) ---
    void apply_servers(std::vector<Server> servers);
    void show_servers_error(const std::string& text);
    void apply_geo(const Json& city);
    // `result`: the number of the result the save was for; the answer for an earlier result
    // (its save outlasted the next test) changes nothing.
    void apply_saved(const ApiReply& reply, std::uint64_t result);
    // `view`: the profile view the load was started from; none for the start-up load.
    // `load`: the ticket of the page's load the reply answers; only the latest load's is drawn.
    void show_pending_result();
    // The dialog for a completed test's `result` and the site's answer to saving it.
    ResultDialog* make_result_dialog(const Json& result, const Json& saved);

    // --- state (UI thread) ---
    // The engine and its observer: the test flow's, which hands them to its controller.
    std::shared_ptr<EngineBridge> bridge;
    std::shared_ptr<SpeedTestEngine> engine;

    std::vector<Server> servers;
    std::optional<Server> selected_server;
    Json geo = Json::object();

    TestPage* test_page = nullptr;

    // The result of the last completed test and the site's answer to saving it.
    std::optional<Json> pending_result;
    std::uint64_t result_number = 0;  // of pending_result, counted from the start
    Json saved_data = Json::object();
    bool result_shown = false;
    QPointer<ResultDialog> result_dialog;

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
    void connect_catalogue();
    void connect_account();
    void connect_history();
    // The test page back at rest after a run.
    void show_idle();
    // The window in the colours the theme setting names now.
    void apply_theme_setting();

    // account and catalogue pages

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
    StartOptions options_;
    bool told_store_fault_ = false;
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
    // The providers' rating: the kept choice and what is loaded for it.
    CatalogueController* catalogue_ = nullptr;
    // Runs the speed tests and passes on the reports of the one under way.
    TestController* tests_ = nullptr;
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
    QPointer<ProviderDialog> provider_dialog_;

    // Declared last, destroyed first: every worker has ended before the rest goes.
    Background background_{8};
};

}  // namespace mrv::app
