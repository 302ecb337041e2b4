/*
 * Builds the main window and keeps its shell in step with the shown page and the theme. The
 * constructor makes the controllers first, then the header, banner, pages and navigation bar that
 * refer to them, and last arms the timers for work that waits for the event loop. Navigation
 * clicks and the Ctrl+digit shortcuts go through show_page, which switches the visible widget,
 * starts that page's loading, moves the keyboard focus and restyles the buttons. pages_ and nav_
 * are both indexed by the value of Page, so their order must match that enum.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controllers/account_controller.h"
#include "app/controllers/catalogue_controller.h"
#include "app/controllers/local_results_controller.h"
#include "app/controllers/schedule.h"
#include "app/controllers/setting_signals.h"
#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/result_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/profile_page.h"
#include "app/pages/providers_page.h"
#include "app/pages/test_page.h"
#include "app/tray_controller.h"
#include "engine/speed_test_engine.h"
#include "platform/system_theme.h"
#include "results/result_store.h"
#include "site/api_client.h"
#include "ui/enter_clicks.h"
#include "ui/focus_ring.h"
#include "ui/icons.h"
#include "ui/page_parts.h"
#include "ui/style.h"
#include "ui/toast.h"
#include "ui/window_helpers.h"
#include "update/update_manager.h"
#include "util/paths.h"
#include "util/version.h"

namespace mrv::app {
namespace {

// What the navigation bar shows of each page, in the order of Page.
struct PageEntry {
    Page page;
    const char* name;  // of its icon and, after "nav_", of its button
    const char* label;
};
// The order here sets the left-to-right order of the buttons and their Ctrl+digit numbers. A page
// added to Page needs PAGE_COUNT raised, an entry here and a widget in pages_. An entry left out
// would be zero-filled: it would compile, but stand for Page::Test with a null name and label.
constexpr std::array<PageEntry, PAGE_COUNT> PAGES = {{{Page::Test, "test", "Тест"},
                                                      {Page::Providers, "providers", "Операторы"},
                                                      {Page::History, "history", "История"},
                                                      {Page::Profile, "profile", "Профиль"}}};

// What the window wants to be where the screen allows it.
constexpr QSize WINDOW_SIZE(470, 780);

// Page gives its members no explicit values, so Test is 0 and Profile is 3, which fits arrays of
// PAGE_COUNT elements.
std::size_t index_of(Page page) {
    return static_cast<std::size_t>(page);
}

// Draws at twice the asked size and marks the image as having two pixels per unit, so it stays
// sharp on dense screens: size 20 gives a 40-pixel image that takes up 20 units. An image that
// could not be drawn gives a null pixmap, which shows as nothing.
QPixmap icon_pixmap(const std::string& name, int size, const QColor& color) {
    QImage img = mrv::ui::draw_icon(name, size * 2, color);
    if (img.isNull()) return {};
    img.setDevicePixelRatio(2.0);
    return QPixmap::fromImage(img);
}

}  // namespace

// Each flag must match a whole argument, case included. Order does not matter, and other arguments
// are ignored.
StartOptions StartOptions::from_arguments(const QStringList& args) {
    return {args.contains("--minimized"), args.contains("--updated")};
}

// Theme::System asks system_dark() on each call, so the answer can change while the stored setting
// stays the same.
const ui::Palette& palette_for(Theme theme) {
    if (theme == Theme::Light) return ui::Palette::shell(false);
    if (theme == Theme::Dark) return ui::Palette::shell(true);
    return system_dark() ? ui::Palette::shell(true) : ui::Palette::shell(false);
}

// The order of the steps matters. The pages take references to controllers and the banner connects
// to updates_, so every controller is made before build_shell. The engine gets its server loader
// before it is moved into the test controller.
MainWindow::MainWindow(AppServices services, StartOptions options)
    : cfg_(std::move(services.config)),
      api_(std::move(services.site)),
      updater_(std::move(services.updater)),
      desktop_(std::move(services.desktop)),
      options_(options) {
    // Set before any widget exists, so the first style sheets and icons are already made in the
    // right colours.
    ui::shell_theme().set_dark(palette_for(settings().theme()).is_dark);
    setting_signals_ = new SettingSignals(*cfg_, this);
    // Only a change of the theme is acted on here; other keys pass without effect on the window
    // itself.
    connect(setting_signals_, &SettingSignals::changed, this, [this](SettingKey key) {
        if (key == SettingKey::Theme) apply_theme_setting();
    });
    // The engine and the test controller share this one bridge. It is copied into the engine and
    // only then moved into the controller, so both hold the same object.
    auto bridge = std::make_shared<EngineBridge>();
    auto engine = std::make_shared<SpeedTestEngine>(cfg_, bridge);
    engine->set_server_loader(catalogue_loader(cfg_, api_->requested_site()));
    tests_ =
        new TestController(cfg_, api_, std::move(engine), std::move(bridge), background_, this);
    catalogue_ = new CatalogueController(api_, background_, this);
    account_ = new AccountController(cfg_, api_, background_, this);
    local_results_ = new LocalResultsController(result_store_path(cfg_->dir()), background_, this);
    // The test flow hands what keeping a result came to on to the local results.
    connect_tests();
    connect_local_results();
    tray_ = new TrayController(this);
    connect_tray();
    updates_ = new UpdateController(updater_, cfg_, background_, this);
    connect_updates();
    new ui::FocusRing(this);
    new ui::EnterClicks(this);

    setWindowTitle(QString("%1 %2").arg(APP_TITLE, APP_VERSION));
    build_shell();
    // 690 high at least. The least width is left to the layout, so that the window is never
    // narrower than the rows of the page it shows, whatever they hold: the test page's gauge alone
    // is 420 wide, and a result's figures are wider in some fonts.
    setMinimumHeight(690);
    // On a screen too small for it the window shrinks and its pages scroll.
    mrv::ui::fit_window(this, WINDOW_SIZE);
    // These timers fire from the event loop, which main enters after the constructor has returned,
    // so their handlers find the window fully built and shown.
    arm_schedule();
    show();
    // Shown, the window has the frame the first placement could not know of.
    mrv::ui::fit_window(this, WINDOW_SIZE);
}

// The body runs before any member is destroyed. background_ is the first member to go and waits
// there for its workers, so the test run has to be told to stop here, ahead of that wait.
MainWindow::~MainWindow() {
    // The background waits for its workers, the test run among them.
    tests_->abandon();
}

// Every timer set here has the window as its context, so one still pending when the window is
// destroyed never calls into it.
void MainWindow::arm_schedule() {
    QTimer::singleShot(schedule::WINDOW_DECORATION, this, [this] {
        // The colours are read when the timer fires, not when it is armed, so a theme changed in
        // between is respected.
        mrv::ui::enable_dark_titlebar(this, colors().is_dark);
        const auto icon = resource_path("icon.ico");
        // Without the icon file the window keeps its default icon; this is not treated as an
        // error.
        if (std::filesystem::exists(icon))
            setWindowIcon(QIcon(QString::fromStdString(path_utf8(icon))));
    });
    QTimer::singleShot(schedule::INITIAL_LOAD, this, [this] { load_initial(); });
    if (options_.updated)
        QTimer::singleShot(schedule::UPDATED_NOTICE, this, [this] {
            toast("Обновление установлено", QString("Версия %1").arg(APP_VERSION),
                  ui::ToastKind::Success);
        });
    // The constructor shows the window even for a minimized start, and this timer then hides it to
    // the tray.
    if (options_.minimized)
        QTimer::singleShot(schedule::START_IN_TRAY, this, [this] { hide_to_tray(); });
    updates_->start_schedule();
}

// The shell is a single column of four rows: header 0, banner 1, content 2, navigation bar 3. The
// pages and the buttons must both be in place before show_page is called at the end, because it
// indexes pages_ and nav_ without checking for null.
void MainWindow::build_shell() {
    shell_ = new QWidget(this);
    shell_->setObjectName("shell");
    shell_->setAttribute(Qt::WA_StyledBackground);
    ui::set_themed_sheet(shell_, "#shell { background: @bg; }");
    setCentralWidget(shell_);
    auto* grid = new QGridLayout(shell_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Only the content row stretches, so spare height goes to the pages while the header and the
    // bar keep theirs.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);

    grid->addWidget(build_header(shell_), 0, 0);
    banner_ = build_banner(shell_);
    grid->addWidget(banner_, 1, 0);

    auto* content = new QWidget(shell_);
    ui::Toast::mark_area(content);
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(16, 0, 16, 0);
    page_host_ = new QWidget(content);
    content_layout->addWidget(page_host_);
    auto* host_layout = new QGridLayout(page_host_);
    host_layout->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(content, 2, 0);

    test_page_ = new TestPage(page_host_, ui::shell_theme(), *tests_, *account_);
    connect(test_page_, &TestPage::server_picker_requested, this, &MainWindow::open_server_picker);
    connect(test_page_, &TestPage::result_ready, this, &MainWindow::show_result);
    // result_dialog_ is a QPointer and turns null when the dialog is deleted, so an answer that
    // comes after that is dropped.
    connect(test_page_, &TestPage::result_saved, this, [this](const SavedMeasurement& saved) {
        if (result_dialog_) result_dialog_->apply_saved(saved);
    });
    auto* providers = new ProvidersPage(page_host_, *catalogue_);
    connect(providers, &ProvidersPage::site_page_requested, this, &MainWindow::open_site);
    // Listed in the order of Page, as show_page picks by index. page_history and page_profile also
    // set history_page_ and profile_page_, which show_page uses directly when it switches to those
    // pages.
    pages_ = {test_page_, providers, page_history(), page_profile()};
    for (QWidget* page : pages_) {
        // All pages share cell 0,0. The layout ignores hidden widgets, so the one page made
        // visible gets the whole area and alone decides the least size.
        host_layout->addWidget(page, 0, 0);
        page->hide();
    }

    // Has to come before show_page: style_nav writes to every button in nav_, and these are null
    // until build_nav has run.
    grid->addWidget(build_nav(shell_), 3, 0);
    // Ctrl+1…4 open the pages in the order of the navigation bar.
    int number = 0;
    // Qt's digit keys have consecutive values, so Key_1 + 0 opens the first entry and Key_1 + 3,
    // which is Key_4, the last.
    for (const auto& page : PAGES)
        connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + number++)), this),
                &QShortcut::activated, this, [this, page = page.page] { show_page(page); });
    show_page(current_page_);
    show_banner();
}

// The logo and the settings button span both rows, with the title above the provider line between
// them. Column 1 takes the spare width, which keeps the button at the right edge.
QWidget* MainWindow::build_header(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(18, 14, 18, 4);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);

    auto* logo = new QLabel(header);
    // The colour is painted into the pixmap, which a style sheet cannot change, so the icon is
    // drawn again for each new palette.
    ui::follow_theme(logo, [logo](const ui::Palette& c) {
        logo->setPixmap(icon_pixmap("gauge", 30, c.accent));
    });
    logo->setFixedSize(30, 30);
    grid->addWidget(logo, 0, 0, 2, 1);

    auto* name = new QLabel(APP_TITLE, header);
    name->setFont(ui::font(16, true));
    ui::set_label_colour(name, "@text");
    name->setContentsMargins(8, 0, 0, 0);
    grid->addWidget(name, 0, 1, Qt::AlignLeft | Qt::AlignBottom);

    lbl_geo_ = ui::plain_label(header, "Определяем провайдера…", ui::font(9), "@muted");
    lbl_geo_->setObjectName("geo");
    lbl_geo_->setContentsMargins(8, 0, 0, 0);
    grid->addWidget(lbl_geo_, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    auto* settings_button = new QPushButton(header);
    settings_button->setObjectName("settings_button");
    settings_button->setFixedSize(36, 36);
    ui::follow_theme(settings_button, [settings_button](const ui::Palette& c) {
        settings_button->setIcon(QIcon(icon_pixmap("settings", 19, c.muted)));
    });
    settings_button->setIconSize(QSize(19, 19));
    settings_button->setCursor(Qt::PointingHandCursor);
    settings_button->setToolTip("Настройки");
    // The button shows an icon and no text, so a screen reader needs this name to have something
    // to read out.
    settings_button->setAccessibleName("Настройки");
    connect(settings_button, &QPushButton::clicked, this, [this] { open_settings(); });
    ui::set_themed_sheet(settings_button, ui::button_qss({.bg = "@surface",
                                                          .hover = "@surface2",
                                                          .fg = "@text",
                                                          .radius = 11,
                                                          .border = "@border"}) +
                                              " QPushButton { padding: 0; }");
    grid->addWidget(settings_button, 0, 2, 2, 1);
    return header;
}

QWidget* MainWindow::build_banner(QWidget* parent) {
    // The space around the banner is its own, so that hidden it takes no room at all.
    auto* banner_area = new QWidget(parent);
    banner_area->setObjectName("banner_area");
    auto* area_layout = new QHBoxLayout(banner_area);
    area_layout->setContentsMargins(16, 0, 16, 4);
    QWidget* frame = ui::make_frame(banner_area, "banner", "@surface2", 10, "@accent");
    area_layout->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 7, 6, 7);
    banner_label_ = new QLabel("", frame);
    banner_label_->setObjectName("banner_text");
    // The version comes from the update service: shown as it is, never as markup.
    banner_label_->setTextFormat(Qt::PlainText);
    banner_label_->setFont(ui::font(10, true));
    ui::set_label_colour(banner_label_, "@text");
    row->addWidget(banner_label_, 1);
    auto* button = new QPushButton("Обновить", frame);
    button->setObjectName("banner_update");
    // updates_ must already exist here; the constructor makes it before it calls build_shell.
    connect(button, &QPushButton::clicked, updates_, &UpdateController::open);
    button->setFixedSize(80, 24);
    button->setFont(ui::font(9, true));
    button->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(
        button,
        ui::button_qss({.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = 7}) +
            " QPushButton { padding: 0; }");
    row->addWidget(button);
    banner_area->hide();
    return banner_area;
}

// Makes one checkable button for each entry of PAGES and stores it in nav_ under its page's index.
// Colours, icons and the checked state are left to style_nav.
QWidget* MainWindow::build_nav(QWidget* parent) {
    QWidget* bar = ui::make_frame(parent, "navBar", "@nav", 0);
    // The height is the 56 of a button plus the cell's margins of 5 above and below.
    bar->setFixedHeight(66);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto& page : PAGES) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString("nav_") + page.name);
        button->setText(page.label);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(56);
        button->setCursor(Qt::PointingHandCursor);
        // Checked while its page shows, which a screen reader reads out.
        button->setCheckable(true);
        // A click on the button of the page already shown unchecks it; style_nav, run at the end
        // of show_page, checks it again. The page is captured by value because the loop variable
        // is gone by the time of the click.
        connect(button, &QToolButton::clicked, this, [this, page = page.page] { show_page(page); });
        auto* cell = new QVBoxLayout();
        cell->setContentsMargins(4, 5, 4, 5);
        cell->addWidget(button);
        // Equal stretch factors share the width evenly, whatever the length of the labels.
        row->addLayout(cell, 1);
        nav_[index_of(page.page)] = button;
    }
    // The icons are drawn in the theme's colours.
    connect(&ui::shell_theme(), &ui::Theme::changed, bar, [this] { style_nav(); });
    return bar;
}

// Calling this for the page already shown is allowed and makes it load again. current_page_ is set
// first because style_nav reads it to find the active button.
void MainWindow::show_page(Page page) {
    current_page_ = page;
    for (std::size_t i = 0; i < PAGE_COUNT; ++i) pages_[i]->setVisible(i == index_of(page));
    switch (page) {
        // The test page has nothing to load on being shown; load_initial and the test run feed it.
        case Page::Test:
            break;
        case Page::Providers:
            catalogue_->load();
            break;
        case Page::History:
            history_page_->refresh();
            break;
        case Page::Profile:
            profile_page_->refresh();
            break;
    }
    // The keyboard goes on inside the page, never left behind on a hidden one.
    QWidget* first =
        page == Page::Test ? test_page_->next_action() : ui::first_tab_stop(pages_[index_of(page)]);
    // A page without a widget that can take the focus gives null, and the focus is then left where
    // it was.
    if (first) ui::FocusRing::hand_focus(first);
    style_nav();
}

// Run after each page switch and each theme change. It goes over all buttons rather than just two,
// since a new theme changes the colours of the inactive ones as well.
void MainWindow::style_nav() {
    const ui::Palette& c = colors();
    for (const auto& page : PAGES) {
        QToolButton* button = nav_[index_of(page.page)];
        const bool active = page.page == current_page_;
        button->setChecked(active);
        const QColor& fg = active ? c.accent : c.muted;
        button->setIcon(QIcon(icon_pixmap(page.name, 20, fg)));
        button->setIconSize(QSize(20, 20));
        button->setFont(ui::font(9, active));
        ui::set_themed_sheet(button, ui::button_qss({.bg = active ? "@surface2" : "transparent",
                                                     .hover = "@surface2",
                                                     .fg = active ? "@accent" : "@muted",
                                                     .radius = 10,
                                                     .selector = "QToolButton"}) +
                                         " QToolButton { padding: 4px 0; }");
    }
}

void MainWindow::toast(const QString& title, const QString& message, ui::ToastKind kind) {
    new ui::Toast(this, title, message, kind);
}

// showNormal is called only for a minimized window, so a maximized one keeps its size. show brings
// it back from the tray, raise puts it above other windows, and activateWindow asks for the
// keyboard.
void MainWindow::bring_to_front() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

}  // namespace mrv::app
