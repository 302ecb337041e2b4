/*
 * Builds the settings window from a set of choices and turns what the user changes into signals,
 * storing nothing itself. The constructor runs a fixed sequence: frame, controls, height, display.
 * build() gives the controls their starting values and only then connects them. Later,
 * show_setting() puts a value that came from elsewhere into one control without a signal going
 * out. The interface menu is driven by item data, not by its text, and select_interface() serves
 * both the first fill and later updates.
 */
#include "app/dialogs/settings_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <iterator>

#include "platform/autostart.h"
#include "platform/desktop_texts.h"
#include "site/connection_text.h"
#include "ui/check_box.h"
#include "ui/chevron_menu.h"
#include "ui/dialog_frame.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "ui/switch_button.h"
#include "util/json_text.h"
#include "util/version.h"

namespace mrv::app {
namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 648;
// Width of the drop-down part in the style sheet. Half of it, 15, goes to ChevronMenu, so the two
// change together.
constexpr int ARROW_AREA = 30;

// A drop-down of `items` named `name`, `current` chosen.
QComboBox* make_menu(const QString& name, const QStringList& items, const QString& current) {
    auto* menu = new ui::ChevronMenu(nullptr, &ui::Palette::text, ARROW_AREA / 2.0);
    menu->setObjectName(name);
    menu->addItems(items);
    menu->setCurrentText(current);
    menu->setFixedHeight(36);
    menu->setFont(ui::font(11));
    menu->setCursor(Qt::PointingHandCursor);
    // The object name doubles as the style selector. The first arg() fills every %1 with the name
    // and the second fills %2 with 30, which gives "width: 30px".
    ui::set_themed_sheet(
        menu, QString("#%1 { background: @surface; color: @text; border: 1px solid @surface;"
                      " border-radius: 10px; padding: 0 12px; }"
                      " #%1::drop-down { background: @surface; border: none; width: %2px;"
                      " border-top-right-radius: 10px; border-bottom-right-radius: 10px; }"
                      " #%1::drop-down:hover { background: @surface2; }"
                      " #%1::down-arrow { image: none; }"
                      " #%1 QAbstractItemView { background: @surface; color: @text;"
                      " border: 1px solid @border; selection-background-color: @surface2;"
                      " selection-color: @text; outline: 0; }")
                  .arg(name)
                  .arg(ARROW_AREA));
    return menu;
}

// A choice comes back as its label text, which build() hands to theme_from_label(), so the order
// of the themes is free but the labels must stay distinct.
QComboBox* make_theme_menu(Theme current) {
    QStringList labels;
    for (const Theme theme : {Theme::System, Theme::Dark, Theme::Light})
        labels << QString::fromUtf8(theme_label(theme));
    return make_menu("theme_menu", labels, QString::fromUtf8(theme_label(current)));
}

// The item data of the interface menu's "Авто": no interface's name.
const QString AUTO_ITEM;

// Offers auto and the interfaces that are up and not loopback. The shown text may differ from the
// name, so the name travels as item data. With eth0 up, wlan0 down and a loopback, the menu gets
// two rows: "Авто" and eth0's.
QComboBox* make_interface_menu(const std::vector<NetworkInterface>& interfaces) {
    QComboBox* menu = make_menu("interface_menu", {}, {});
    // The data must stay an empty string, because build_interface_row() reads empty data as auto,
    // and the item must be in the menu, because select_interface() counts on finding it.
    menu->addItem("Авто", AUTO_ITEM);
    for (const NetworkInterface& net_interface : interfaces) {
        if (!net_interface.up || net_interface.kind == InterfaceKind::Loopback) continue;
        menu->addItem(QString::fromStdString(interface_choice_text(net_interface)),
                      QString::fromStdString(net_interface.name));
    }
    menu->setFixedWidth(220);
    return menu;
}

// The rows follow IP_FAMILIES one for one, because build_family_row() turns the chosen row back
// into a family by indexing that array. A row added or moved here alone would report the wrong
// family.
QComboBox* make_family_menu(IpFamily current) {
    QStringList labels;
    for (const IpFamily family : IP_FAMILIES) labels << QString::fromUtf8(ip_family_label(family));
    QComboBox* menu = make_menu("family_menu", labels, ip_family_label(current));
    menu->setFixedWidth(140);
    return menu;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* window, const Choices& shown) : QDialog(window) {
    ui::dress_dialog(this, "Настройки", "settings_dialog", {WIDTH, HEIGHT});
    build(shown);
    ui::fit_height(this);
    ui::present_dialog(this, window);
}

// Stacks everything in one vertical layout without spacing of its own, so each gap is an
// addSpacing() or a heading's margin. Widgets are made without a parent; the dialog becomes their
// parent and owner when they, or the row that holds them, join `stack`.
void SettingsDialog::build(const Choices& shown) {
    auto label = [](const QString& text, int size, bool bold, const QString& colour) {
        return ui::plain_label(nullptr, text, ui::font(size, bold), colour);
    };
    auto section = [&](const QString& text, int above) {
        QLabel* heading = label(text, 10, true, "@muted");
        heading->setContentsMargins(0, above, 0, 4);
        return heading;
    };
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 20, 22, 20);
    stack->setSpacing(0);
    stack->addWidget(label("Настройки", 20, true, "@text"));

    // The labels name their menus for screen readers: Windows reads a drop-down by its label.
    QLabel* theme_heading = section("Тема оформления", 18);
    stack->addWidget(theme_heading);
    theme_menu_ = make_theme_menu(shown.theme);
    theme_heading->setBuddy(theme_menu_);
    connect(theme_menu_, &QComboBox::textActivated, this, [this](const QString& choice) {
        emit theme_chosen(theme_from_label(choice.toStdString()));
    });
    stack->addWidget(theme_menu_);

    stack->addWidget(section("Поведение", 18));
    autostart_ = new ui::SwitchButton(QString::fromUtf8(autostart_caption()));
    autostart_->setObjectName("autostart");
    // Set before connecting: toggled fires on a change made by code too, so the reverse order
    // could report the stored value as the user's choice.
    autostart_->setChecked(shown.autostart);
    connect(autostart_, &ui::SwitchButton::toggled, this, &SettingsDialog::autostart_changed);
    tray_ = new ui::SwitchButton("Сворачивать в трей при закрытии");
    tray_->setObjectName("minimize_to_tray");
    tray_->setChecked(shown.minimize_to_tray);
    connect(tray_, &ui::SwitchButton::toggled, this, &SettingsDialog::minimize_to_tray_changed);
    for (ui::SwitchButton* s : {autostart_, tray_}) {
        stack->addSpacing(4);
        stack->addWidget(s);
        stack->addSpacing(4);
    }
    stack->addSpacing(6);
    stack->addLayout(build_family_row(shown.family));
    stack->addSpacing(8);
    stack->addLayout(build_interface_row(shown));
    stack->addSpacing(8);
    fallback_ = new ui::CheckBox("Если интерфейса нет, измерять через любой");
    fallback_->setObjectName("interface_fallback");
    fallback_->setChecked(shown.interface_fallback);
    connect(fallback_, &QCheckBox::toggled, this, &SettingsDialog::interface_fallback_changed);
    stack->addWidget(fallback_);

    stack->addWidget(section("Обновления", 18));
    stack->addWidget(label(QString("Установлена версия %1").arg(APP_VERSION), 11, false, "@text"));
    stack->addSpacing(8);
    QPushButton* check =
        ui::make_button(nullptr, "Проверить обновления",
                        {.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = 10},
                        38, ui::font(11, true));
    check->setObjectName("check_updates");
    connect(check, &QPushButton::clicked, this, &SettingsDialog::check_updates);
    stack->addWidget(check);

    stack->addWidget(section("О приложении", 20));
    QLabel* about = label(QString("Miravel для %1 — независимый замер скорости интернета.\n"
                                  "Анонимный режим не требует ключей и регистрации.")
                              .arg(system_name()),
                          10, false, "@muted");
    about->setWordWrap(true);
    stack->addWidget(about);
    stack->addSpacing(8);
    stack->addWidget(build_links());

    stack->addSpacing(18);
    QPushButton* close_button = ui::make_button(
        nullptr, "Закрыть",
        {.bg = "@surface", .hover = "@surface2", .fg = "@text", .radius = 10, .border = "@border"},
        40, ui::font(11));
    close_button->setObjectName("close");
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    stack->addWidget(close_button);
    stack->addStretch(1);
}

QHBoxLayout* SettingsDialog::build_family_row(IpFamily shown) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* caption = ui::plain_label(nullptr, "Протокол", ui::font(11), "@text");
    row->addWidget(caption);
    row->addStretch(1);
    family_menu_ = make_family_menu(shown);
    caption->setBuddy(family_menu_);
    connect(family_menu_, &QComboBox::activated, this, [this](int index) {
        // The menu row is used directly as an array index; the check keeps -1 or a row beyond the
        // array from reading outside it.
        if (index >= 0 && index < static_cast<int>(std::size(IP_FAMILIES)))
            emit ip_family_chosen(IP_FAMILIES[index]);
    });
    row->addWidget(family_menu_);
    return row;
}

QHBoxLayout* SettingsDialog::build_interface_row(const Choices& shown) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* caption = ui::plain_label(nullptr, "Сетевой интерфейс", ui::font(11), "@text");
    row->addWidget(caption);
    row->addStretch(1);
    interface_menu_ = make_interface_menu(shown.interfaces);
    // Works on interface_menu_, so the menu has to be assigned first.
    select_interface(shown.net_interface);
    caption->setBuddy(interface_menu_);
    connect(interface_menu_, &QComboBox::activated, this, [this](int index) {
        // Reading the data rather than the text lets the row of a missing interface report its
        // name instead of the notice it shows.
        const QString name = interface_menu_->itemData(index).toString();
        emit interface_chosen(name.isEmpty() ? std::nullopt
                                             : std::optional<std::string>(name.toStdString()));
    });
    row->addWidget(interface_menu_);
    return row;
}

// Looks the item up by its data. With the rows "Авто" and eth0 and a wanted wlan0, findData()
// gives -1, a third row is appended, count() is 3 and row 2 is selected. An interface that exists
// but is down takes this path too, since the menu leaves it out. The added row stays, so a second
// request for the same name finds it and adds no duplicate.
void SettingsDialog::select_interface(const std::optional<std::string>& name) {
    const QString wanted = name ? QString::fromStdString(*name) : AUTO_ITEM;
    int index = interface_menu_->findData(wanted);
    if (index < 0) {
        // `name` can be dereferenced here because a request for auto finds the item that
        // make_interface_menu() added; a negative index therefore means that a name was given.
        interface_menu_->addItem(QString::fromStdString(missing_interface_text(*name)), wanted);
        index = interface_menu_->count() - 1;
    }
    interface_menu_->setCurrentIndex(index);
}

QWidget* SettingsDialog::build_links() {
    auto* links = new QWidget;
    auto* row = new QHBoxLayout(links);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::pair<const char*, const char*> pages[] = {
        {"Условия", "/terms-of-use/"}, {"Конфиденциальность", "/privacy-policy/"}};
    for (const auto& [text, path] : pages) {
        QPushButton* link = ui::make_button(
            nullptr, text,
            {.bg = "transparent", .hover = "@surface2", .fg = "@accent", .radius = 8}, 28,
            ui::font(9));
        // The lambda keeps its own copy of the path as a string, since `pages` is gone by the time
        // a link is clicked. Only the path is sent, so the receiver has to supply the host.
        connect(link, &QPushButton::clicked, this,
                [this, path = std::string(path)] { emit site_page_requested(path); });
        row->addWidget(link);
    }
    row->addStretch(1);
    return links;
}

// Reads only the field that `key` names. `stored.interfaces` is not looked at, so the interface
// menu keeps the list it was built with.
void SettingsDialog::show_setting(SettingKey key, const Choices& stored) {
    // The menus report only what the user picks; the switches report every toggle.
    switch (key) {
        case SettingKey::Theme:
            theme_menu_->setCurrentText(QString::fromUtf8(theme_label(stored.theme)));
            break;
        case SettingKey::IpFamily:
            family_menu_->setCurrentText(QString::fromUtf8(ip_family_label(stored.family)));
            break;
        case SettingKey::Autostart: {
            // Silences the switch until the closing brace of this case, so the new state does not
            // go out as autostart_changed. The braces are required: without them the later case
            // labels would jump past the blocker's construction, which does not compile.
            const QSignalBlocker quiet(autostart_);
            autostart_->setChecked(stored.autostart);
            break;
        }
        case SettingKey::Interface:
            select_interface(stored.net_interface);
            break;
        case SettingKey::InterfaceFallback: {
            const QSignalBlocker quiet(fallback_);
            fallback_->setChecked(stored.interface_fallback);
            break;
        }
        case SettingKey::MinimizeToTray: {
            const QSignalBlocker quiet(tray_);
            tray_->setChecked(stored.minimize_to_tray);
            break;
        }
        default:
            break;
    }
}

// Closes first, so this dialog no longer holds the input when the receiver acts on the signal.
// Closing does not destroy the object on the spot, as Qt defers a deletion on close, so the emit
// still has a valid `this`.
void SettingsDialog::check_updates() {
    close();
    emit update_check_requested();
}

}  // namespace mrv::app
