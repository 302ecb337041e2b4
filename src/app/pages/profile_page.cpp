#include "app/pages/profile_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "ui/check_box.h"
#include "ui/shell_theme.h"
#include "ui/style.h"

namespace mrv::app {
namespace {

const QString DEFAULT_NAME = "Пользователь";
const QString MENU_ARROW = "   ›";

}  // namespace

QString avatar_letter(const QString& name) {
    const QString shown = name.isEmpty() ? DEFAULT_NAME : name;
    // A whole character, so that a letter with a combining accent or an emoji stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
    const qsizetype end = graphemes.toNextBoundary();
    return shown.left(end > 0 ? end : 1).toUpper();
}

ProfilePage::ProfilePage(QWidget* parent) : QWidget(parent), content_(nullptr) {
    // Every style masks passwords with a character of its own; the design asks for "•". A line
    // edit reads it once, when it is made, so the rule must be in place before: here, above them.
    setStyleSheet("QLineEdit { lineedit-password-character: 8226; }");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::add_padded(column, ui::plain_label(this, "Профиль", ui::font(19, true), "@text"),
                   {0, 6, 0, 0}, Qt::AlignLeft);
    profile_area = new QWidget(this);
    ui::add_padded(column, profile_area, {0, 8, 0, 0});
    column->setStretch(1, 1);
    content_ = ui::ViewSlot(profile_area);
}

void ProfilePage::new_content(const std::function<void(QWidget*)>& build) {
    // What is replaced lingers until deleted later; nothing may reach it through these.
    forget_form();
    auth_login_btn = auth_reg_btn = nullptr;
    auth_body = nullptr;
    auth_msg = lbl_tariff = nullptr;
    profile_stats.clear();
    form_.reset();
    view_ticket_ = ui::new_ticket();
    form_ticket_ = 0;
    content_.replace(build);
}

void ProfilePage::forget_form() {
    entry_email = entry_pass = reg_name = reg_email = reg_pass = nullptr;
    reg_agree = nullptr;
}

// --- the signed-in view ---

int ProfilePage::render_logged_profile(const QString& name, const QString& email) {
    new_content([&](QWidget* view) { build_logged_profile(view, name, email); });
    return view_ticket_;
}

void ProfilePage::build_logged_profile(QWidget* view, const QString& name, const QString& email) {
    QVBoxLayout* column = ui::scroll_column(view);
    QWidget* body = column->parentWidget();

    ui::add_padded(column, identity_card(body, name, email), {0, 0, 0, 10});
    ui::add_padded(column, stats_card(body), {0, 0, 0, 10});

    const ui::ButtonLook menu_look{.bg = "@surface",
                                   .hover = "@surface2",
                                   .fg = "@text",
                                   .radius = 11,
                                   .border = "@border",
                                   .align = Qt::AlignLeft};
    const std::pair<QString, std::function<void()>> menu[] = {
        {"Настройки приложения", [this] { Q_EMIT settings_requested(); }},
        {"Проверить обновления", [this] { Q_EMIT updates_requested(); }},
        {"Открыть личный кабинет", [this] { Q_EMIT site_requested("/profile/"); }},
    };
    for (const auto& [text, action] : menu) {
        QPushButton* button = ui::make_button(body, text + MENU_ARROW, menu_look, 42, ui::font(10));
        connect(button, &QPushButton::clicked, this, action);
        ui::add_padded(column, button, {0, 3, 0, 3});
    }

    QPushButton* logout =
        ui::make_button(body, "Выйти из аккаунта",
                        {.hover = "@surface2", .fg = "@danger", .radius = 11, .border = "@danger"},
                        40, ui::font(10));
    connect(logout, &QPushButton::clicked, this, &ProfilePage::logout_requested);
    ui::add_padded(column, logout, {0, 12, 0, 20});
    column->addStretch(1);
}

QWidget* ProfilePage::identity_card(QWidget* parent, const QString& name, const QString& email) {
    QWidget* card = ui::make_frame(parent, "identityCard", "@surface", 16, "@border");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* avatar = ui::plain_label(card, avatar_letter(name), ui::font(21, true), "@on_accent");
    avatar->setObjectName("avatar");
    avatar->setFixedSize(52, 52);
    avatar->setAlignment(Qt::AlignCenter);
    ui::set_themed_sheet(
        avatar, "#avatar { background: @accent; color: @on_accent; border-radius: 26px; }");
    ui::add_padded(column, avatar, {16, 16, 16, 4}, Qt::AlignLeft);

    const QString shown_name = name.isEmpty() ? DEFAULT_NAME : name;
    ui::add_padded(column, ui::plain_label(card, shown_name, ui::font(15, true), "@text"),
                   {16, 0, 16, 0}, Qt::AlignLeft);
    ui::add_padded(column, ui::plain_label(card, email, ui::font(9), "@muted"), {16, 0, 16, 14},
                   Qt::AlignLeft);
    lbl_tariff = ui::plain_label(card, "Тариф: —", ui::font(10), "@accent");
    ui::add_padded(column, lbl_tariff, {16, 0, 16, 14}, Qt::AlignLeft);
    return card;
}

QWidget* ProfilePage::stats_card(QWidget* parent) {
    QWidget* card = ui::make_frame(parent, "statsCard", "@surface", 14, "@border");
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 10, 0, 10);
    grid->setSpacing(0);
    const std::pair<const char*, const char*> cells[] = {
        {"dl", "ЗАГРУЗКА"}, {"ul", "ОТДАЧА"}, {"tests", "ЗАМЕРОВ"}};
    for (int i = 0; i < 3; ++i) {
        const auto& [key, caption] = cells[i];
        auto* cell = new QVBoxLayout();
        cell->setSpacing(2);
        cell->addWidget(ui::plain_label(card, caption, ui::font(8, true), "@muted"), 0,
                        Qt::AlignHCenter);
        QLabel* value = ui::plain_label(card, "—", ui::font(14, true), "@text");
        cell->addWidget(value, 0, Qt::AlignHCenter);
        profile_stats[key] = value;
        grid->addLayout(cell, 0, i);
        grid->setColumnStretch(i, 1);
    }
    return card;
}

// --- the sign-in card ---

int ProfilePage::render_auth() {
    auth_mode = "login";
    new_content([this](QWidget* view) { build_auth_card(view); });
    form_.emplace(auth_body);
    set_auth_mode(auth_mode);
    return view_ticket_;
}

void ProfilePage::build_auth_card(QWidget* view) {
    QWidget* card = ui::make_frame(view, "authCard", "@surface", 18, "@border");
    view->layout()->addWidget(card);
    static_cast<QVBoxLayout*>(view->layout())->addStretch(1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::add_padded(column, tab_bar(card), {14, 14, 14, 10});
    auth_body = new QWidget(card);
    ui::add_padded(column, auth_body, {16, 0, 16, 14});
    auth_msg = ui::plain_label(card, "", ui::font(9), "@danger");
    auth_msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auth_msg->hide();  // until there is something to say
    ui::add_padded(column, auth_msg, {16, 0, 16, 14}, Qt::AlignLeft);
}

QWidget* ProfilePage::tab_bar(QWidget* parent) {
    QWidget* bar = ui::make_frame(parent, "authTabs", "@surface2", 11);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(6);
    auth_login_btn = ui::make_button(bar, "Вход", {}, 34, ui::font(11));
    auth_reg_btn = ui::make_button(bar, "Регистрация", {}, 34, ui::font(11));
    connect(auth_login_btn, &QPushButton::clicked, this, [this] { set_auth_mode("login"); });
    connect(auth_reg_btn, &QPushButton::clicked, this, [this] { set_auth_mode("register"); });
    row->addWidget(auth_login_btn, 1);
    row->addWidget(auth_reg_btn, 1);
    return bar;
}

void ProfilePage::style_tab(QPushButton* tab, bool chosen) {
    const ui::ButtonLook other{.hover = "@surface", .fg = "@muted", .radius = 9};
    ui::set_themed_sheet(tab, ui::button_qss(chosen ? ui::accent_look(9) : other));
    tab->setFont(ui::font(11, chosen));
}

void ProfilePage::set_auth_mode(const QString& mode) {
    if (!auth_body) return;
    auth_mode = mode;
    style_tab(auth_login_btn, mode == "login");
    style_tab(auth_reg_btn, mode == "register");
    show_message("");
    render_auth_body();
}

void ProfilePage::set_message(const QString& text, const QString& colour) {
    if (!auth_msg) return;
    ui::set_label_colour(auth_msg, colour);
    show_message(text);
}

void ProfilePage::show_message(const QString& text) {
    auth_msg->setText(text);
    ui::wrap_label(auth_msg, 330);
    auth_msg->setVisible(!text.isEmpty());
}

void ProfilePage::render_auth_body() {
    forget_form();
    form_ticket_ = ui::new_ticket();
    form_->replace([this](QWidget* form) {
        if (auth_mode == "register")
            build_register_form(form);
        else
            build_login_form(form);
    });
}

void ProfilePage::build_login_form(QWidget* form) {
    auto* column = static_cast<QVBoxLayout*>(form->layout());
    ui::add_padded(
        column,
        ui::plain_label(form, "Войдите, чтобы сохранять замеры в профиле", ui::font(10), "@muted"),
        {0, 0, 0, 8}, Qt::AlignLeft);
    entry_email = entry(form, "Email");
    entry_pass = entry(form, "Пароль", true);
    ui::add_padded(column, submit(form, "Войти", &ProfilePage::login_requested), {0, 8, 0, 4});
    connect(entry_pass, &QLineEdit::returnPressed, this, &ProfilePage::login_requested);
    column->addWidget(link(form, "Забыли пароль?", 9, 26, "/profile/?action=forgot"), 0,
                      Qt::AlignLeft);
}

void ProfilePage::build_register_form(QWidget* form) {
    auto* column = static_cast<QVBoxLayout*>(form->layout());
    ui::add_padded(
        column, ui::plain_label(form, "Создайте аккаунт — это бесплатно", ui::font(10), "@muted"),
        {0, 0, 0, 8}, Qt::AlignLeft);
    reg_name = entry(form, "Фамилия и имя");
    reg_email = entry(form, "Email");
    reg_pass = entry(form, "Пароль (минимум 6 символов)", true);
    reg_agree = new ui::CheckBox("Принимаю условия и политику", form);
    reg_agree->setFont(ui::font(9));
    ui::add_padded(column, reg_agree, {0, 6, 0, 4}, Qt::AlignLeft);
    ui::add_padded(column, submit(form, "Зарегистрироваться", &ProfilePage::register_requested),
                   {0, 4, 0, 4});

    auto* links = new QHBoxLayout();
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    links->addWidget(link(form, "Условия", 8, 24, "/terms-of-use/"));
    links->addWidget(link(form, "Конфиденциальность", 8, 24, "/privacy-policy/"));
    links->addStretch(1);
    column->addLayout(links);
}

QLineEdit* ProfilePage::entry(QWidget* parent, const QString& placeholder, bool password) {
    auto* entry = new QLineEdit(parent);
    entry->setPlaceholderText(placeholder);
    // Screen readers do not read placeholders as names.
    entry->setAccessibleName(placeholder);
    entry->setFixedHeight(40);
    entry->setFont(ui::font(11));
    if (password) entry->setEchoMode(QLineEdit::Password);
    ui::set_themed_sheet(entry,
                         "QLineEdit { background: @bg_raised; border: 1px solid @border;"
                         " border-radius: 10px; color: @text; padding: 0 12px;"
                         " selection-background-color: @accent; selection-color: @on_accent; }"
                         " QLineEdit:focus { border-color: @accent; }");
    ui::follow_theme(entry, [entry](const ui::Palette& c) {
        QPalette palette = entry->palette();
        palette.setColor(QPalette::PlaceholderText, c.muted);
        entry->setPalette(palette);
    });
    ui::add_padded(static_cast<QVBoxLayout*>(parent->layout()), entry, {0, 3, 0, 3});
    return entry;
}

QPushButton* ProfilePage::submit(QWidget* form, const QString& text,
                                 void (ProfilePage::*request)()) {
    QPushButton* button = ui::make_button(form, text, ui::accent_look(11), 42, ui::font(11, true));
    connect(button, &QPushButton::clicked, this, request);
    return button;
}

QPushButton* ProfilePage::link(QWidget* parent, const QString& text, int size, int height,
                               const QString& path) {
    QPushButton* link = ui::make_button(
        parent, text, {.hover = "@surface2", .fg = "@accent", .radius = 8}, height, ui::font(size));
    connect(link, &QPushButton::clicked, this, [this, path] { Q_EMIT site_requested(path); });
    return link;
}

}  // namespace mrv::app
