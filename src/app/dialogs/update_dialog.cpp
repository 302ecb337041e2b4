/*
 * Offers one release and drives its download through UpdateController, which reports back by
 * signals that carry a download number. install() starts the download and keeps its number;
 * matching reports reach set_progress() and, at the end, download_ended(), which either allows a
 * retry or passes the file on for installation. The later button, the window's close and reject()
 * all lead to later(), the one place that decides whether the dialog goes. The bar, the status
 * line and the buttons are made in the constructor and only altered afterwards.
 */
#include "app/dialogs/update_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/controllers/update_controller.h"
#include "ui/dialog_frame.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/utf8.h"
#include "util/version.h"

namespace mrv::app {
namespace {

constexpr int WIDTH = 540;
constexpr int HEIGHT = 515;
// Stays inside the 492 that a width of 540 leaves between the two side margins of 24.
constexpr int TITLE_WRAP = 480;
// With 1000 steps the bar moves in tenths of a percent rather than whole ones.
constexpr int BAR_STEPS = 1000;

QPlainTextEdit* make_notes(const QString& text) {
    auto* notes = new QPlainTextEdit(text);
    notes->setObjectName("notes");
    notes->setReadOnly(true);
    notes->setFixedHeight(200);
    notes->setFont(ui::font(11));
    notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui::set_themed_sheet(notes,
                         "#notes { background: @surface; color: @text; border: 1px solid @border;"
                         " border-radius: 12px; padding: 6px; }");
    return notes;
}

QProgressBar* make_bar() {
    auto* bar = new QProgressBar;
    bar->setRange(0, BAR_STEPS);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    ui::set_themed_sheet(bar,
                         "QProgressBar { background: @track; border: none; border-radius: 4px; }"
                         " QProgressBar::chunk { background: @accent; border-radius: 4px; }");
    return bar;
}

}  // namespace

// The size is added in every case, with a missing one counted as 0, while an empty date and a
// false `mandatory` add nothing. The separator goes in only once the line has text, so a mandatory
// release without a date gives the size, " · " and "обязательное", with no separator in front.
std::string release_meta_line(const Release& release) {
    std::vector<std::string> items;
    const std::string published = utf8_prefix(release.published_at, 16);
    if (!published.empty()) items.push_back(published);
    items.push_back(format_bytes(release.file_size.value_or(0)));
    if (release.mandatory) items.push_back("обязательное");
    std::string line;
    for (const auto& item : items) line += (line.empty() ? "" : " · ") + item;
    return line;
}

// `updates` is kept by reference and must outlive the dialog. The reports are connected before
// build() has made the bar and the status line; the number test keeps them untouched until
// install() has stored a number, provided that no download is numbered 0. present_dialog() is
// given btn_install_, so build() has to run before it.
UpdateDialog::UpdateDialog(QWidget* window, UpdateController& updates, Release release)
    : QDialog(window), updates_(updates), release_(std::move(release)) {
    // The downloads report to this dialog only: a dialog closed during its download, or an older
    // one, never hears of another dialog's download.
    connect(&updates_, &UpdateController::download_progress, this,
            [this](int download, std::int64_t received, std::int64_t total) {
                if (download == download_) set_progress(received, total);
            });
    connect(&updates_, &UpdateController::download_finished, this,
            [this](int download, const std::optional<std::filesystem::path>& file) {
                if (download == download_) download_ended(file);
            });
    // Closing is handled by closeEvent, which decides whether the download is dropped.
    ui::dress_dialog(this, "Обновление", "update_dialog", {WIDTH, HEIGHT}, false);
    build();
    ui::fit_height(this);
    ui::present_dialog(this, window, btn_install_);
}

void UpdateDialog::build() {
    const std::string& title = release_.title;
    const std::string& notes = release_.notes;
    // Texts of the update service are shown as they are, never read as markup.
    auto label = [](const QString& text, int size, bool bold, const QString& colour) {
        return ui::plain_label(nullptr, text, ui::font(size, bold), colour);
    };

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 22, 24, 22);
    stack->setSpacing(0);
    stack->addWidget(label("Новая версия", 22, true, "@text"));
    stack->addSpacing(1);
    stack->addWidget(
        label(ui::qs(release_.version + " · сейчас " + APP_VERSION), 11, false, "@muted"));
    stack->addSpacing(14);
    QLabel* heading =
        label(ui::qs(title.empty() ? "Обновление Miravel" : title), 13, true, "@text");
    ui::wrap_label(heading, TITLE_WRAP);
    stack->addWidget(heading);
    stack->addSpacing(6);
    stack->addWidget(make_notes(ui::qs(notes.empty() ? "Описание изменений не указано." : notes)));
    stack->addSpacing(8);
    QLabel* meta = label(ui::qs(release_meta_line(release_)), 9, false, "@muted");
    meta->setObjectName("meta");
    stack->addWidget(meta);
    stack->addSpacing(14);
    bar_ = make_bar();
    bar_->setObjectName("progress");
    stack->addWidget(bar_);
    stack->addSpacing(4);
    status_ = label("", 10, false, "@muted");
    status_->setObjectName("status");
    stack->addWidget(status_);
    stack->addSpacing(16);
    stack->addWidget(build_buttons());
    stack->addStretch(1);
}

QWidget* UpdateDialog::build_buttons() {
    auto* row_widget = new QWidget;
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);

    btn_later_ = new QPushButton("Позже");
    btn_later_->setObjectName("later");
    btn_later_->setFixedSize(100, 42);
    btn_later_->setFont(ui::font(11));
    ui::set_themed_sheet(btn_later_, ui::button_qss({.bg = "transparent",
                                                     .hover = "@surface2",
                                                     .fg = "@muted",
                                                     .radius = 11,
                                                     .border = "@border"}));
    connect(btn_later_, &QPushButton::clicked, this, &UpdateDialog::later);
    row->addWidget(btn_later_);
    // A mandatory release has no way around it.
    btn_later_->setVisible(!release_.mandatory);

    btn_install_ = new QPushButton("Обновить");
    btn_install_->setObjectName("install");
    btn_install_->setFixedHeight(42);
    btn_install_->setMinimumWidth(140);
    btn_install_->setFont(ui::font(12, true));
    ui::set_themed_sheet(
        btn_install_,
        ui::button_qss({.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = 11}));
    connect(btn_install_, &QPushButton::clicked, this, &UpdateDialog::install);
    row->addWidget(btn_install_);
    return row_widget;
}

void UpdateDialog::set_status(const QString& text, const QString& colour) {
    status_->setText(text);
    ui::set_label_colour(status_, colour);
}

// The button is hidden for a mandatory release, but closing the window and reject() still arrive
// here, hence the refusal. Otherwise the version is dismissed and the dialog goes. deleteLater()
// is used because this runs inside a click or close handler of the very object being deleted.
void UpdateDialog::later() {
    if (release_.mandatory) {
        set_status("Это обязательное обновление — его нужно установить.", "@danger_text");
        return;
    }
    updates_.dismiss(release_.version);
    hide();
    deleteLater();
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
    // later decides whether the dialog goes.
    event->ignore();
    later();
}

// QDialog calls this for the Escape key; without the override Escape would hide even a mandatory
// offer.
void UpdateDialog::reject() {
    later();
}

// Both buttons are disabled first, so a second click cannot start another download. A retry comes
// through here again and replaces the number, after which late reports of the earlier attempt no
// longer match.
void UpdateDialog::install() {
    btn_install_->setEnabled(false);
    btn_install_->setText("Скачивание…");
    btn_later_->setEnabled(false);
    download_ = updates_.download(release_);
}

void UpdateDialog::set_progress(std::int64_t received, std::int64_t total) {
    if (total > 0) {
        // The cast makes this a floating-point division, and the clamp holds the bar at its end if
        // more arrives than was announced. For 3 of 8 bytes the share is 0.375 and the bar stands
        // at 375.
        const double share = std::clamp(static_cast<double>(received) / total, 0.0, 1.0);
        bar_->setValue(static_cast<int>(share * BAR_STEPS));
        status_->setText(
            ui::qs("Скачано " + format_bytes(received) + " из " + format_bytes(total)));
    } else {
        // Without a known total there is no share to show, so the bar stays empty and only the
        // text moves.
        bar_->setValue(0);
        status_->setText(ui::qs("Скачано " + format_bytes(received)));
    }
}

void UpdateDialog::download_ended(const std::optional<std::filesystem::path>& file) {
    // A failed download gives both buttons back, and the install button, now a retry, leads to
    // install() again.
    if (!file) {
        set_status("Не удалось скачать обновление.", "@danger_text");
        btn_install_->setText("Повторить");
        btn_install_->setEnabled(true);
        btn_later_->setEnabled(true);
        return;
    }
    // Filled explicitly, since a download of unknown size has left the bar at 0.
    bar_->setValue(BAR_STEPS);
    set_status("Устанавливаем…", "@success_text");
    if (!updates_.install(*file)) {
        set_status("Не удалось запустить установку.", "@danger_text");
        return;
    }
    emit installed();
}

}  // namespace mrv::app
