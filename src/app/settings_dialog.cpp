/*
 * Builds the settings dialog from the choices it is handed and reports each change as a signal;
 * nothing is stored here. Controls get their starting values first and are connected afterwards,
 * so opening the dialog reports no change. Widgets are mostly made without a parent and come to
 * belong to the dialog through the layout they are added to. The drop-downs translate between
 * labels and values in two ways: the theme by its label text, the protocol by its position in
 * IP_FAMILIES.
 */
#include "app/settings_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

#include "app/chevron_menu.h"
#include "app/dialog_frame.h"
#include "app/page_parts.h"
#include "app/shell_theme.h"
#include "app/style.h"
#include "app/switch_button.h"
#include "platform/autostart.h"
#include "platform/desktop_texts.h"
#include "util/json_text.h"
#include "util/version.h"

namespace mrv::app {
namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 648;
constexpr int ARROW_AREA = 30;

// A drop-down of `items` named `name`, `current` chosen.
QComboBox* make_menu(const ui::Palette& c, const QString& name, const QStringList& items,
                     const QString& current) {
    // Half of the drop-down area's width, 30 / 2.0 = 15. The style sheet below reserves the same
    // ARROW_AREA and removes the standard arrow image, so the two must change together.
    auto* menu = new ChevronMenu(nullptr, c.text.name(), ARROW_AREA / 2.0);
    menu->setObjectName(name);
    menu->addItems(items);
    // Chooses by matching text, so the items have to be in the menu already and `current` must be
    // spelled exactly like one of them.
    menu->setCurrentText(current);
    menu->setFixedHeight(36);
    menu->setFont(app::font(11));
    menu->setCursor(Qt::PointingHandCursor);
    // The first arg() call fills %1 to %4 in one pass. Each later call fills the lowest number
    // still left, so the width must come before the name: %5, then %6. The rules select by object
    // name, which is why `name` here has to be the one set on the menu above.
    menu->setStyleSheet(
        QString("#%6 { background: %1; color: %2; border: 1px solid %1; border-radius: 10px;"
                " padding: 0 12px; }"
                " #%6::drop-down { background: %1; border: none; width: %5px;"
                " border-top-right-radius: 10px; border-bottom-right-radius: 10px; }"
                " #%6::drop-down:hover { background: %3; }"
                " #%6::down-arrow { image: none; }"
                " #%6 QAbstractItemView { background: %1; color: %2; border: 1px solid %4;"
                " selection-background-color: %3; selection-color: %2; outline: 0; }")
            .arg(c.surface.name(), c.text.name(), c.surface2.name(), c.border.name())
            .arg(ARROW_AREA)
            .arg(name));
    return menu;
}

// The label is also the key: build() turns the chosen text back into a theme with
// theme_from_label. A label changed on one side only would break that way back.
QComboBox* make_theme_menu(const ui::Palette& c, Theme current) {
    QStringList labels;
    for (const Theme theme : {Theme::System, Theme::Dark, Theme::Light})
        labels << QString::fromUtf8(theme_label(theme));
    return make_menu(c, "theme_menu", labels, QString::fromUtf8(theme_label(current)));
}

// Items stand in the order of IP_FAMILIES, because build_family_row uses the chosen position as an
// index into that array. Sorting the items or adding one in front would select the wrong family.
QComboBox* make_family_menu(const ui::Palette& c, IpFamily current) {
    QStringList labels;
    for (const IpFamily family : IP_FAMILIES) labels << QString::fromUtf8(ip_family_label(family));
    QComboBox* menu = make_menu(c, "family_menu", labels, ip_family_label(current));
    menu->setFixedWidth(140);
    return menu;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* window, const ui::Palette& colors, const Choices& shown)
    : QDialog(window), colors_(colors) {
    dress_dialog(this, colors_, "Настройки", "settings_dialog", {WIDTH, HEIGHT});
    build(shown);
    present_dialog(this, window, true);
}

// Lays the dialog out from top to bottom. The stack has no spacing of its own, so every gap comes
// from a heading's margins or an explicit addSpacing.
void SettingsDialog::build(const Choices& shown) {
    const ui::Palette& c = colors_;
    auto label = [](const QString& text, int size, bool bold, const QString& colour) {
        return plain_label(nullptr, text, app::font(size, bold), colour);
    };
    // `above` is the gap that separates a section from the one before it. It is part of the
    // heading label, as the stack itself adds none.
    auto section = [&](const QString& text, int above) {
        QLabel* heading = label(text, 10, true, c.muted.name());
        heading->setContentsMargins(0, above, 0, 4);
        return heading;
    };
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 20, 22, 20);
    stack->setSpacing(0);
    stack->addWidget(label("Настройки", 20, true, c.text.name()));

    stack->addWidget(section("Тема оформления", 18));
    theme_menu_ = make_theme_menu(c, shown.theme);
    // textActivated fires only when the user picks an item, not when code sets the current one.
    // Picking the theme already shown is reported too.
    connect(theme_menu_, &QComboBox::textActivated, this, [this](const QString& choice) {
        emit theme_chosen(theme_from_label(choice.toStdString()));
    });
    stack->addWidget(theme_menu_);

    stack->addWidget(section("Поведение", 18));
    autostart_ = new SwitchButton(QString::fromUtf8(autostart_caption()), c);
    autostart_->setObjectName("autostart");
    // Set before the connection below, so the initial state does not go out as a change made by
    // the user. The tray switch keeps the same order.
    autostart_->setChecked(shown.autostart);
    connect(autostart_, &SwitchButton::toggled, this, &SettingsDialog::autostart_changed);
    tray_ = new SwitchButton("Сворачивать в трей при закрытии", c);
    tray_->setObjectName("minimize_to_tray");
    tray_->setChecked(shown.minimize_to_tray);
    connect(tray_, &SwitchButton::toggled, this, &SettingsDialog::minimize_to_tray_changed);
    // 4 above and 4 below each switch leave 8 between the two, and 4 + 6 = 10 before the protocol
    // row.
    for (SwitchButton* s : {autostart_, tray_}) {
        stack->addSpacing(4);
        stack->addWidget(s);
        stack->addSpacing(4);
    }
    stack->addSpacing(6);
    stack->addLayout(build_family_row(shown.family));

    stack->addWidget(section("Обновления", 18));
    stack->addWidget(
        label(QString("Установлена версия %1").arg(APP_VERSION), 11, false, c.text.name()));
    stack->addSpacing(8);
    QPushButton* check = make_button(
        nullptr, "Проверить обновления",
        {.bg = c.accent.name(), .hover = c.accent2.name(), .fg = c.on_accent.name(), .radius = 10},
        38, app::font(11, true));
    check->setObjectName("check_updates");
    connect(check, &QPushButton::clicked, this, &SettingsDialog::check_updates);
    stack->addWidget(check);

    stack->addWidget(section("О приложении", 20));
    QLabel* about = label(QString("Miravel для %1 — независимый замер скорости интернета.\n"
                                  "Анонимный режим не требует ключей и регистрации.")
                              .arg(system_name()),
                          10, false, c.muted.name());
    about->setWordWrap(true);
    stack->addWidget(about);
    stack->addSpacing(8);
    stack->addWidget(build_links());

    stack->addSpacing(18);
    QPushButton* close_button = make_button(nullptr, "Закрыть",
                                            {.bg = c.surface.name(),
                                             .hover = c.surface2.name(),
                                             .fg = c.text.name(),
                                             .radius = 10,
                                             .border = c.border.name()},
                                            40, app::font(11));
    close_button->setObjectName("close");
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    stack->addWidget(close_button);
    // Takes up the spare height, which keeps the controls together at the top.
    stack->addStretch(1);
}

// The row has no owner until build() adds it to the stack; its label and menu then become children
// of the dialog.
QHBoxLayout* SettingsDialog::build_family_row(IpFamily shown) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plain_label(nullptr, "Протокол", app::font(11), colors_.text.name()));
    row->addStretch(1);
    family_menu_ = make_family_menu(colors_, shown);
    connect(family_menu_, &QComboBox::activated, this, [this](int index) {
        // The index is checked against the array before use, so -1 or a position past the last
        // family sends nothing.
        if (index >= 0 && index < static_cast<int>(std::size(IP_FAMILIES)))
            emit ip_family_chosen(IP_FAMILIES[index]);
    });
    row->addWidget(family_menu_);
    return row;
}

// Both links send a path only, through the one signal site_page_requested, and leave opening the
// page to the receiver.
QWidget* SettingsDialog::build_links() {
    const ui::Palette& c = colors_;
    auto* links = new QWidget;
    auto* row = new QHBoxLayout(links);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::pair<const char*, const char*> pages[] = {
        {"Условия", "/terms-of-use/"}, {"Конфиденциальность", "/privacy-policy/"}};
    for (const auto& [text, path] : pages) {
        QPushButton* link = make_button(
            nullptr, text,
            {.bg = "transparent", .hover = c.surface2.name(), .fg = c.accent.name(), .radius = 8},
            28, app::font(9));
        // The lambda keeps its own copy of the path, since the loop variable is gone by the time
        // the link is clicked.
        connect(link, &QPushButton::clicked, this,
                [this, path = std::string(path)] { emit site_page_requested(path); });
        row->addWidget(link);
    }
    row->addStretch(1);
    return links;
}

// Closes before asking, so whoever answers the request runs with the dialog already out of the
// way.
void SettingsDialog::check_updates() {
    close();
    emit update_check_requested();
}

}  // namespace mrv::app
