/*
 * Switches one content area between the signed-in view and the sign-in card, whose own smaller
 * area switches between two forms. Requests go to the account controller with a ticket for the
 * view or form that sent them, and its signals bring the answers back; one whose ticket is no
 * longer current is dropped. Each rebuild first clears the pointers to the old widgets and takes a
 * new ticket, then builds. The page stays empty until refresh() is called, which picks the view by
 * whether the account is signed in.
 */
#include "app/pages/profile_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <tuple>

#include "app/controllers/account_controller.h"
#include "site/figure_text.h"
#include "site/profile.h"
#include "ui/check_box.h"
#include "ui/page_tab_button.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "ui/toast.h"

namespace mrv::app {
namespace {

// Shared by avatar_letter and identity_card, so the letter and the name beside it agree for an
// account without a name.
const QString DEFAULT_NAME = "Пользователь";
const QString MENU_ARROW = "   ›";
const QString DEFAULT_PLAN = "Базовый";

// An empty plan name reads as the basic plan, and the days are added only when positive: no plan
// and 0 days give "Тариф: Базовый", while "Pro" and 12 days give "Тариф: Pro · осталось 12 дн."
QString plan_line(const Profile& profile) {
    QString line = "Тариф: " + (profile.plan.empty() ? DEFAULT_PLAN : ui::qs(profile.plan));
    if (profile.days_left > 0) line += QString(" · осталось %1 дн.").arg(profile.days_left);
    return line;
}

}  // namespace

QString avatar_letter(const QString& name) {
    const QString shown = name.isEmpty() ? DEFAULT_NAME : name;
    // A whole character, so that a letter with a combining accent or an emoji stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
    // The boundary is a position in UTF-16 units: 1 for "Анна", 2 for a simple emoji stored as a
    // surrogate pair. Should no boundary be found the result is not positive, and one unit is
    // taken.
    const qsizetype end = graphemes.toNextBoundary();
    return shown.left(end > 0 ? end : 1).toUpper();
}

// content_ starts without a widget because its area is made further down; it must be assigned
// before anything calls new_content.
ProfilePage::ProfilePage(AccountController& account, QWidget* parent)
    : QWidget(parent), account_(account), content_(nullptr) {
    // Every style masks passwords with a character of its own; the design asks for "•". A line
    // edit reads it once, when it is made, so the rule must be in place before: here, above them.
    setStyleSheet("QLineEdit { lineedit-password-character: 8226; }");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::add_padded(column, ui::plain_label(this, "Профиль", ui::font(19, true), "@text"),
                   {0, 6, 0, 0}, Qt::AlignLeft);
    auto* area = new QWidget(this);
    ui::add_padded(column, area, {0, 8, 0, 0});
    // The second item, the content area, takes all the height the title leaves.
    column->setStretch(1, 1);
    content_ = ui::ViewSlot(area);

    connect(&account_, &AccountController::signed_in_now, this, &ProfilePage::show_signed_in_now);
    connect(&account_, &AccountController::form_refused, this, &ProfilePage::show_refusal);
    connect(&account_, &AccountController::registered, this, &ProfilePage::show_registered);
    connect(&account_, &AccountController::signed_out, this, &ProfilePage::show_signed_out);
    connect(&account_, &AccountController::profile_loaded, this, &ProfilePage::show_profile);
    connect(&account_, &AccountController::profile_stats_loaded, this, &ProfilePage::show_summary);
}

void ProfilePage::refresh() {
    // The view is drawn at once from what the account already knows, with dashes for the plan and
    // the figures. Loading must come after drawing: drawing takes a new view ticket, and a request
    // sent with the earlier one would have its reply dropped.
    if (!account_.signed_in()) {
        render_auth();
        return;
    }
    render_logged_profile(account_.user_name(), account_.user_email());
    account_.load_profile(view_ticket_);
}

// --- what the account controller answers ---

void ProfilePage::show_signed_in_now() {
    new ui::Toast(window(), "Добро пожаловать", "Аккаунт подключён.", ui::ToastKind::Success);
    refresh();
}

void ProfilePage::show_refusal(const QString& message, int form) {
    // Sending from a form with ticket 7 and then changing tabs makes the form's ticket 8, so a
    // refusal for 7 does not appear under the other form.
    if (shows_form(form)) set_message(message, "@danger_text");
}

void ProfilePage::show_registered(int view) {
    // The account exists whichever tab the user went to meanwhile: on to signing in.
    if (!shows_view(view)) return;
    // The mode goes first, since set_auth_mode clears the message; in the other order the success
    // text would vanish at once.
    set_auth_mode(AuthMode::SignIn);
    set_message("Регистрация успешна. Подтвердите email и войдите.", "@success_text");
}

void ProfilePage::show_signed_out() {
    refresh();
    new ui::Toast(window(), "Вы вышли", "Можно продолжать анонимные замеры.", ui::ToastKind::Info);
}

void ProfilePage::show_profile(const Profile& profile, std::optional<int> view) {
    // A reply without a view ticket is accepted whatever is shown. One for a replaced view is
    // dropped before the user is remembered.
    if (view && !shows_view(*view)) return;
    account_.remember_user(profile);
    // plan_ is null while the sign-in card is shown; the profile is then only remembered. The name
    // and email on screen are not redrawn here.
    if (plan_) plan_->setText(plan_line(profile));
}

void ProfilePage::show_summary(const ProfileSummary& summary, int view) {
    // Checking one label is enough for the three: stats_card sets them together and new_content
    // clears them together.
    if (!shows_view(view) || !total_tests_) return;
    avg_download_->setText(ui::qs(speed_figure(summary.avg_download)));
    avg_upload_->setText(ui::qs(speed_figure(summary.avg_upload)));
    total_tests_->setText(ui::qs(count_figure(summary.total_tests)));
}

// --- what the forms send ---

void ProfilePage::sign_in() {
    // The fields are null unless the sign-in form is the current one, so a late click from a form
    // already replaced does nothing.
    if (!sign_in_email_ || !sign_in_password_) return;
    std::string email = sign_in_email_->text().trimmed().toStdString();
    // The password goes as typed: spaces may be part of it.
    std::string password = sign_in_password_->text().toStdString();
    if (email.empty() || password.empty()) {
        set_message("Введите email и пароль", "@danger_text");
        return;
    }
    set_message("Вход…", "@muted");
    // The form ticket goes along so that a refusal can find its way back to this form. Success
    // needs none, as signed_in_now redraws the page in any case.
    account_.sign_in(std::move(email), std::move(password), form_ticket_);
}

void ProfilePage::register_account() {
    if (!register_name_ || !register_email_ || !register_password_ || !register_agree_) return;
    // The agreement is the one condition checked here. It comes before the progress text, so
    // nothing is sent and no "Регистрация…" is left standing when the box is not ticked.
    if (!register_agree_->isChecked()) {
        set_message("Подтвердите согласие с условиями", "@danger_text");
        return;
    }
    set_message("Регистрация…", "@muted");
    // Two tickets are sent because the answers are matched differently: success by the view, which
    // outlives a change of tab, and a refusal by the form, which does not.
    account_.register_account(register_name_->text().trimmed().toStdString(),
                              register_email_->text().trimmed().toStdString(),
                              register_password_->text().toStdString(), view_ticket_, form_ticket_);
}

// --- the content ---

void ProfilePage::new_content(const std::function<void(QWidget*)>& build) {
    // What is replaced lingers until deleted later; nothing may reach it through these.
    forget_form();
    sign_in_tab_ = register_tab_ = nullptr;
    auth_body_ = nullptr;
    message_ = plan_ = avg_download_ = avg_upload_ = total_tests_ = nullptr;
    // The form slot was made on auth_body_, which goes away with the old content, so it is dropped
    // along with it; render_auth makes a new one.
    form_.reset();
    view_ticket_ = ui::new_ticket();
    // The signed-in view has no form and stays at 0; on the sign-in card render_auth_body takes a
    // ticket for each form it builds.
    form_ticket_ = 0;
    // Building comes last because `build` fills the pointers cleared above; clearing them
    // afterwards would cut the page off from its new widgets.
    content_.replace(build);
}

// Only the pointers are cleared and no widget is deleted. A QPointer turns null by itself only
// once its widget is destroyed, which is too late for one that lingers.
void ProfilePage::forget_form() {
    sign_in_email_ = sign_in_password_ = register_name_ = register_email_ = register_password_ =
        nullptr;
    register_agree_ = nullptr;
}

// --- the signed-in view ---

void ProfilePage::render_logged_profile(const QString& name, const QString& email) {
    // `name` and `email` are captured by reference, so the build has to run before this call
    // returns.
    new_content([&](QWidget* view) { build_logged_profile(view, name, email); });
}

void ProfilePage::build_logged_profile(QWidget* view, const QString& name, const QString& email) {
    QVBoxLayout* column = ui::scroll_column(view);
    // The cards and buttons are made as children of the widget this column lays out, not of `view`
    // itself.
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
    // connect stores its own copy of `action`, so the buttons keep working after this local array
    // is gone.
    for (const auto& [text, action] : menu) {
        QPushButton* button = ui::make_button(body, text + MENU_ARROW, menu_look, 42, ui::font(10));
        button->setAccessibleName(text);  // the arrow is decoration
        connect(button, &QPushButton::clicked, this, action);
        ui::add_padded(column, button, {0, 3, 0, 3});
    }

    QPushButton* logout = ui::make_button(
        body, "Выйти из аккаунта",
        {.hover = "@surface2", .fg = "@danger_text", .radius = 11, .border = "@danger"}, 40,
        ui::font(10));
    // The click goes straight to the controller. The page changes only when signed_out comes back
    // and show_signed_out refreshes it.
    connect(logout, &QPushButton::clicked, &account_, &AccountController::sign_out);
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
    // A fixed square of 52 with a corner radius of 26, half its side, makes a circle; the two
    // numbers must change together.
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
    // A placeholder until show_profile writes the plan. identity_card has to run for each
    // signed-in view, as it is what sets plan_ again.
    plan_ = ui::plain_label(card, "Тариф: —", ui::font(10), "@accent");
    plan_->setObjectName("plan");
    ui::add_padded(column, plan_, {16, 0, 16, 14}, Qt::AlignLeft);
    return card;
}

QWidget* ProfilePage::stats_card(QWidget* parent) {
    QWidget* card = ui::make_frame(parent, "statsCard", "@surface", 14, "@border");
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 10, 0, 10);
    grid->setSpacing(0);
    // Each row carries the address of the page's own pointer, and the loop stores the new label
    // through it; show_summary later writes to the labels by these pointers.
    const std::tuple<const char*, const char*, QPointer<QLabel>*> cells[] = {
        {"avg_download", "ЗАГРУЗКА", &avg_download_},
        {"avg_upload", "ОТДАЧА", &avg_upload_},
        {"total_tests", "ЗАМЕРОВ", &total_tests_}};
    // The bound is the number of rows in `cells` and must grow with it. Equal stretch gives the
    // columns equal shares of the spare width.
    for (int i = 0; i < 3; ++i) {
        const auto& [name, caption, shown] = cells[i];
        auto* cell = new QVBoxLayout();
        cell->setSpacing(2);
        cell->addWidget(ui::plain_label(card, caption, ui::font(8, true), "@muted"), 0,
                        Qt::AlignHCenter);
        QLabel* value = ui::plain_label(card, "—", ui::font(14, true), "@text");
        value->setObjectName(name);
        cell->addWidget(value, 0, Qt::AlignHCenter);
        *shown = value;
        grid->addLayout(cell, 0, i);
        grid->setColumnStretch(i, 1);
    }
    return card;
}

// --- the sign-in card ---

void ProfilePage::render_auth() {
    new_content([this](QWidget* view) { build_auth_card(view); });
    // The order matters: new_content clears auth_body_ and build_auth_card sets it, the slot is
    // then made on it, and set_auth_mode finally puts a form into that slot.
    form_.emplace(auth_body_);
    set_auth_mode(AuthMode::SignIn);
}

void ProfilePage::build_auth_card(QWidget* view) {
    QWidget* card = ui::make_frame(view, "authCard", "@surface", 18, "@border");
    view->layout()->addWidget(card);
    // The cast relies on the view's layout being a QVBoxLayout. The stretch below the card keeps
    // it at the top instead of letting it fill the height.
    static_cast<QVBoxLayout*>(view->layout())->addStretch(1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::add_padded(column, tab_bar(card), {14, 14, 14, 10});
    // Left empty here; the forms are put into it through form_. The message label below is outside
    // it, so changing forms does not replace the label.
    auth_body_ = new QWidget(card);
    ui::add_padded(column, auth_body_, {16, 0, 16, 14});
    message_ = ui::plain_label(card, "", ui::font(9), "@danger_text");
    message_->setObjectName("auth_message");
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->hide();  // until there is something to say
    ui::add_padded(column, message_, {16, 0, 16, 14}, Qt::AlignLeft);
}

QWidget* ProfilePage::tab_bar(QWidget* parent) {
    QWidget* bar = ui::make_frame(parent, "authTabs", "@surface2", 11);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    // Margins of 3 above and below in a bar of 40 leave 34, the height the tabs are given.
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(6);
    sign_in_tab_ = new ui::PageTabButton("Вход", bar);
    register_tab_ = new ui::PageTabButton("Регистрация", bar);
    // The empty look is provisional: set_auth_mode styles both tabs through style_tab before the
    // card is finished.
    for (ui::PageTabButton* tab : {sign_in_tab_.data(), register_tab_.data()})
        ui::dress_button(tab, {}, 34, ui::font(11));
    connect(sign_in_tab_, &QPushButton::clicked, this, [this] { set_auth_mode(AuthMode::SignIn); });
    connect(register_tab_, &QPushButton::clicked, this,
            [this] { set_auth_mode(AuthMode::Register); });
    row->addWidget(sign_in_tab_, 1);
    row->addWidget(register_tab_, 1);
    return bar;
}

void ProfilePage::style_tab(ui::PageTabButton* tab, bool chosen) {
    // Both looks use a radius of 9, so a tab keeps its shape when chosen and only its colours and
    // font weight change.
    const ui::ButtonLook other{.hover = "@surface", .fg = "@muted", .radius = 9};
    ui::set_themed_sheet(tab, ui::button_qss(chosen ? ui::accent_look(9) : other));
    tab->setFont(ui::font(11, chosen));
    tab->set_selected(chosen);
}

void ProfilePage::set_auth_mode(AuthMode mode) {
    // Null while the signed-in view is shown. The tabs and the message are built together with
    // auth_body_, so this one check covers them too.
    if (!auth_body_) return;
    // Stored before the form is built, because render_auth_body reads it to decide which form to
    // make.
    auth_mode_ = mode;
    style_tab(sign_in_tab_, mode == AuthMode::SignIn);
    style_tab(register_tab_, mode == AuthMode::Register);
    show_message("");
    render_auth_body();
}

void ProfilePage::set_message(const QString& text, const QString& colour) {
    // There is no message label in the signed-in view, and a text sent then is dropped.
    if (!message_) return;
    ui::set_label_colour(message_, colour);
    show_message(text);
}

// Does not check message_ itself; both callers make sure the sign-in card exists first. An empty
// text hides the label.
void ProfilePage::show_message(const QString& text) {
    message_->setText(text);
    ui::wrap_label(message_, 330);
    message_->setVisible(!text.isEmpty());
}

void ProfilePage::render_auth_body() {
    // The same order as in new_content: forget the old fields, take a new ticket, then build the
    // fields that belong to it. Thus a reply to the previous form no longer matches, even if the
    // same tab was clicked again.
    forget_form();
    form_ticket_ = ui::new_ticket();
    form_->replace([this](QWidget* form) {
        if (auth_mode_ == AuthMode::Register)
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
    // entry() adds the field to the form's layout itself, whereas submit() and link() only return
    // a button for the caller to place. The order of these calls is therefore the order on screen.
    sign_in_email_ = entry(form, "sign_in_email", "Email");
    sign_in_password_ = entry(form, "sign_in_password", "Пароль", true);
    ui::add_padded(column, submit(form, "Войти", &ProfilePage::sign_in), {0, 8, 0, 4});
    // Enter in the password field sends the form just as the button does, through the same checks.
    connect(sign_in_password_, &QLineEdit::returnPressed, this, &ProfilePage::sign_in);
    column->addWidget(link(form, "Забыли пароль?", 9, 26, "/profile/?action=forgot"), 0,
                      Qt::AlignLeft);
}

void ProfilePage::build_register_form(QWidget* form) {
    auto* column = static_cast<QVBoxLayout*>(form->layout());
    ui::add_padded(
        column, ui::plain_label(form, "Создайте аккаунт — это бесплатно", ui::font(10), "@muted"),
        {0, 0, 0, 8}, Qt::AlignLeft);
    // These four pointers are what register_account reads. They are set only while this form is
    // the current one.
    register_name_ = entry(form, "register_name", "Фамилия и имя");
    register_email_ = entry(form, "register_email", "Email");
    register_password_ = entry(form, "register_password", "Пароль (минимум 6 символов)", true);
    register_agree_ = new ui::CheckBox("Принимаю условия и политику", form);
    register_agree_->setObjectName("register_agree");
    register_agree_->setFont(ui::font(9));
    ui::add_padded(column, register_agree_, {0, 6, 0, 4}, Qt::AlignLeft);
    ui::add_padded(column, submit(form, "Зарегистрироваться", &ProfilePage::register_account),
                   {0, 4, 0, 4});

    auto* links = new QHBoxLayout();
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    links->addWidget(link(form, "Условия", 8, 24, "/terms-of-use/"));
    links->addWidget(link(form, "Конфиденциальность", 8, 24, "/privacy-policy/"));
    links->addStretch(1);
    column->addLayout(links);
}

QLineEdit* ProfilePage::entry(QWidget* parent, const QString& name, const QString& placeholder,
                              bool password) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(name);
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
    // The sheet above sets no colour for the placeholder, so it is set through the palette, and
    // again from each palette follow_theme passes in.
    ui::follow_theme(entry, [entry](const ui::Palette& c) {
        QPalette palette = entry->palette();
        palette.setColor(QPalette::PlaceholderText, c.muted);
        entry->setPalette(palette);
    });
    // `parent` must already have a QVBoxLayout, as the cast does not check it.
    ui::add_padded(static_cast<QVBoxLayout*>(parent->layout()), entry, {0, 3, 0, 3});
    return entry;
}

// `send` is the page's method that reads the form's fields, run on the page at each click.
QPushButton* ProfilePage::submit(QWidget* form, const QString& text, void (ProfilePage::*send)()) {
    QPushButton* button = ui::make_button(form, text, ui::accent_look(11), 42, ui::font(11, true));
    connect(button, &QPushButton::clicked, this, send);
    return button;
}

QPushButton* ProfilePage::link(QWidget* parent, const QString& text, int size, int height,
                               const QString& path) {
    QPushButton* link = ui::make_button(
        parent, text, {.hover = "@surface2", .fg = "@accent", .radius = 8}, height, ui::font(size));
    // `path` is captured by value, since the argument may be a temporary that is gone long before
    // the click. The page opens nothing itself; it only emits the request.
    connect(link, &QPushButton::clicked, this, [this, path] { Q_EMIT site_requested(path); });
    return link;
}

}  // namespace mrv::app
