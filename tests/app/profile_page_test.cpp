// The profile page in the real window against the dev site: signing in and out, registering, the
// signed-in view with the plan and the 30-day figures, and replies that come too late.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/controllers/account_controller.h"
#include "app/dialogs/settings_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/profile_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "site/api_client.h"
#include "site_account.h"

namespace mrv::app::test {
namespace {

const char* LOGIN = "POST /api/mobile/auth/login";
const char* REGISTER = "POST /api/mobile/auth/register";
const char* PROFILE = "GET /api/mobile/auth/profile -> 200";
const char* STATS = "GET /api/mobile/measurement/stats -> 200";

int requests(const char* prefix) {
    return AppSite::instance().requests(prefix);
}

class ProfilePageTest : public AppTest {
protected:
    ProfilePage& open_profile() {
        if (!app) start_app();
        app->show_page(Page::Profile);
        return *app->profile_page;
    }
    // Key presses carrying each character: keyClicks knows only ASCII.
    static void type(QLineEdit* entry, const QString& text) {
        entry->clear();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    static void press(const QWidget* page, const QString& text) {
        QPushButton* button = find_button(page, text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool message_is(const QString& text) const {
        return app->profile_page->auth_msg && app->profile_page->auth_msg->text() == text;
    }
    bool message_in(const QString& colour) const {
        return shown_in(app->profile_page->auth_msg, colour);
    }
    // A request of `prefix` that the site has answered, waited for.
    static bool answered(const char* prefix, int before) {
        return wait_for([&] { return requests(prefix) > before; });
    }
};

TEST_F(ProfilePageTest, WrongPasswordThenRightOneThenSigningOut) {
    const SiteAccount account = make_account("ольга Петрова", false);
    ProfilePage& page = open_profile();
    // The start-up load asks for the profile itself once it finds a session: let it end first,
    // so that it cannot count against the sign-in below on a slow machine.
    ASSERT_TRUE(wait_for([&] { return !app->geo.empty(); }));
    EXPECT_EQ(page.auth_mode, "login");
    ASSERT_TRUE(page.entry_email && page.entry_pass);
    EXPECT_FALSE(page.auth_msg->isVisible());

    type(page.entry_email, "  " + QString::fromStdString(account.email) + " ");
    type(page.entry_pass, "неверный");
    EXPECT_EQ(page.entry_pass->displayText(), QString(8, QChar(0x2022)));  // "•" for each
    const int logins = requests(LOGIN);
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Вход…"));
    EXPECT_TRUE(message_in(app->colors().muted.name()));
    ASSERT_TRUE(wait_for([&] { return message_is("Неверный e-mail или пароль"); }));
    EXPECT_TRUE(message_in(app->colors().danger.name()));
    EXPECT_EQ(requests(LOGIN), logins + 1);
    EXPECT_EQ(page.entry_pass->text(), "неверный");  // the entries keep what was typed

    const int profiles = requests(PROFILE), stats = requests(STATS);
    type(page.entry_pass, QString::fromStdString(account.password));
    QTest::keyClick(page.entry_pass, Qt::Key_Return);  // Enter signs in as the button does
    ASSERT_TRUE(wait_for([&] { return has_toast(app.get(), "Добро пожаловать"); }));
    ASSERT_TRUE(page.lbl_tariff);
    EXPECT_TRUE(label_texts(&page).contains("ольга Петрова"));
    EXPECT_TRUE(label_texts(&page).contains(QString::fromStdString(account.email)));
    EXPECT_EQ(page.findChild<QLabel*>("avatar")->text(), "О");
    ASSERT_TRUE(wait_for([&] { return page.profile_stats["tests"]->text() == "0"; }));
    ASSERT_TRUE(wait_for([&] { return page.lbl_tariff->text() != "Тариф: —"; }));
    EXPECT_EQ(page.lbl_tariff->text(), "Тариф: Базовый · осталось 30 дн.");
    EXPECT_EQ(requests(PROFILE), profiles + 1);
    EXPECT_EQ(requests(STATS), stats + 1);
    EXPECT_EQ(config->get("user_name"), "ольга Петрова");

    press(&page, "Выйти из аккаунта");
    EXPECT_TRUE(has_toast(app.get(), "Вы вышли"));
    EXPECT_EQ(page.auth_mode, "login");
    EXPECT_TRUE(page.entry_email && !page.lbl_tariff);
    EXPECT_EQ(config->get("jwt"), "");
    EXPECT_EQ(config->get("user_name"), "");
    app->show_page(Page::History);
    EXPECT_TRUE(label_texts(app->history_page).contains("Войдите, чтобы видеть историю"));
    press(app->history_page, "Войти или зарегистрироваться");
    EXPECT_EQ(app->current_page(), Page::Profile);
    EXPECT_TRUE(page.entry_email);
}

TEST_F(ProfilePageTest, WhatIsCheckedHereAndWhatIsLeftToTheSite) {
    const SiteAccount account = make_account("Ivan", false);
    ProfilePage& page = open_profile();
    const int logins = requests(LOGIN);

    // Nothing is sent without an e-mail (white space is none) or a password.
    type(page.entry_email, "   ");
    type(page.entry_pass, "secret");
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Введите email и пароль"));
    EXPECT_TRUE(message_in(app->colors().danger.name()));
    type(page.entry_email, QString::fromStdString(account.email));
    page.entry_pass->clear();
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Введите email и пароль"));

    // A password of spaces goes as typed: the site finds it wrong rather than missing.
    type(page.entry_pass, "   ");
    press(&page, "Войти");
    ASSERT_TRUE(wait_for([&] { return message_is("Неверный e-mail или пароль"); }));
    EXPECT_EQ(requests(LOGIN), logins + 1);

    // The other tab clears the message and starts from empty entries.
    press(&page, "Регистрация");
    EXPECT_EQ(page.auth_mode, "register");
    EXPECT_FALSE(page.entry_email);
    EXPECT_EQ(page.reg_email->text(), "");
    EXPECT_FALSE(page.auth_msg->isVisible());
    EXPECT_EQ(page.reg_pass->echoMode(), QLineEdit::Password);

    // Without consent nothing is sent, even with every field empty.
    const int registrations = requests(REGISTER);
    press(&page, "Зарегистрироваться");
    EXPECT_TRUE(message_is("Подтвердите согласие с условиями"));
    EXPECT_TRUE(message_in(app->colors().danger.name()));
    // With consent and empty fields the site decides.
    QTest::mouseClick(page.reg_agree, Qt::LeftButton);
    ASSERT_TRUE(page.reg_agree->isChecked());
    press(&page, "Зарегистрироваться");
    EXPECT_TRUE(message_is("Регистрация…"));
    ASSERT_TRUE(wait_for([&] { return message_is("Укажите имя"); }));
    EXPECT_TRUE(message_in(app->colors().danger.name()));
    EXPECT_EQ(requests(REGISTER), registrations + 1);
    press(&page, "Вход");
    EXPECT_EQ(page.auth_mode, "login");
    EXPECT_FALSE(page.auth_msg->isVisible());
    EXPECT_FALSE(page.reg_name);
}

TEST_F(ProfilePageTest, RegistrationLeadsToTheSignInForm) {
    ProfilePage& page = open_profile();
    press(&page, "Регистрация");
    type(page.reg_name, "  Анна Смирнова ");
    const QString email = QString::fromStdString(unique_email("anna"));
    type(page.reg_email, email);
    type(page.reg_pass, "short");  // shorter than the site allows
    QTest::mouseClick(page.reg_agree, Qt::LeftButton);
    press(&page, "Зарегистрироваться");
    ASSERT_TRUE(wait_for([&] { return message_is("Пароль должен быть не короче 8 символов"); }));
    EXPECT_EQ(page.reg_email->text(), email);

    type(page.reg_pass, "достаточно длинный");
    press(&page, "Зарегистрироваться");
    ASSERT_TRUE(wait_for([&] { return page.auth_mode == "login"; }));
    EXPECT_TRUE(message_is("Регистрация успешна. Подтвердите email и войдите."));
    EXPECT_TRUE(message_in(app->colors().success.name()));
    EXPECT_EQ(page.entry_email->text(), "");  // the e-mail is not carried over

    // A check that fails after the green message is an error again, in red.
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Введите email и пароль"));
    EXPECT_TRUE(message_in(app->colors().danger.name()));

    type(page.entry_email, email);
    type(page.entry_pass, "достаточно длинный");
    press(&page, "Войти");
    ASSERT_TRUE(wait_for([&] { return page.lbl_tariff; }));
    EXPECT_TRUE(label_texts(&page).contains("Анна Смирнова"));  // trimmed before it was sent
}

TEST_F(ProfilePageTest, SignedInViewShowsThePlanAndTheThirtyDayFigures) {
    const SiteAccount account = make_account("élodie");
    account.save(2.5, 3.5, 20);
    account.save(2.5, 3.5, 20);
    write_settings(account.session_settings());
    ProfilePage& page = open_profile();
    ASSERT_TRUE(page.lbl_tariff);
    EXPECT_EQ(page.findChild<QLabel*>("avatar")->text(), "É");
    // The averages 2.5 and 3.5 round to the even neighbour.
    ASSERT_TRUE(wait_for([&] { return page.profile_stats["tests"]->text() == "2"; }));
    EXPECT_EQ(page.profile_stats["dl"]->text(), "2");
    EXPECT_EQ(page.profile_stats["ul"]->text(), "4");

    // The menu: the settings dialog, a manual update check, the account on the site.
    press(&page, "Настройки приложения   ›");
    ASSERT_TRUE(shown_dialog<SettingsDialog>(*app));
    shown_dialog<SettingsDialog>(*app)->close();
    press(&page, "Проверить обновления   ›");
    EXPECT_TRUE(has_toast(app.get(), "Проверка обновлений"));
    QStringList opened;
    const auto browser = MainWindow::browse;
    MainWindow::browse = [&](const std::string& url) { opened << QString::fromStdString(url); };
    press(&page, "Открыть личный кабинет   ›");
    MainWindow::browse = browser;
    EXPECT_EQ(opened,
              QStringList{QString::fromStdString(AppSite::instance().base() + "/profile/")});
}

TEST_F(ProfilePageTest, PlanLineFiguresAndAvatarFromTheReplies) {
    write_settings({{"jwt", "no-such-token"}, {"user_name", ""}});
    ProfilePage& page = open_profile();
    ASSERT_TRUE(page.lbl_tariff);
    EXPECT_TRUE(label_texts(&page).contains("Пользователь"));
    EXPECT_EQ(page.findChild<QLabel*>("avatar")->text(), "П");
    const int view = page.view_ticket();

    struct PlanCase {
        Json reply;
        const char* line;
    };
    for (const PlanCase& c : {
             PlanCase{{{"tariff", {{"name", "Про"}, {"days_left", 12}}}},
                      "Тариф: Про · осталось 12 дн."},
             PlanCase{{{"tariff", {{"name", "Про"}, {"days_left", 0}}}}, "Тариф: Про"},
             PlanCase{{{"tariff", {{"name", "Про"}, {"days_left", ""}}}}, "Тариф: Про"},
             PlanCase{{{"tariff", {{"name", ""}, {"days_left", "7"}}}},
                      "Тариф: Базовый · осталось 7 дн."},
             PlanCase{Json::object(), "Тариф: Базовый"},
         }) {
        controller_of<AccountController>(*app).apply_profile(c.reply, view);
        EXPECT_EQ(page.lbl_tariff->text(), c.line) << c.reply.dump();
    }

    struct StatsCase {
        Json summary;
        const char *dl, *ul, *tests;
    };
    for (const StatsCase& c : {
             StatsCase{{{"avg_download", 2.5}, {"avg_upload", 98.5}}, "2", "98", "0"},
             StatsCase{{{"avg_download", 99.5}, {"avg_upload", nullptr}, {"total_tests", 7.9}},
                       "100",
                       "0",
                       "7"},
             StatsCase{{{"avg_download", "12.6"}, {"avg_upload", "n/a"}, {"total_tests", 3}},
                       "13",
                       "—",
                       "3"},
         }) {
        controller_of<AccountController>(*app).apply_profile_stats({{"summary", c.summary}}, view);
        EXPECT_EQ(page.profile_stats["dl"]->text(), c.dl) << c.summary.dump();
        EXPECT_EQ(page.profile_stats["ul"]->text(), c.ul) << c.summary.dump();
        EXPECT_EQ(page.profile_stats["tests"]->text(), c.tests) << c.summary.dump();
    }
}

TEST_F(ProfilePageTest, LinksOpenTheSitesPages) {
    ProfilePage& page = open_profile();
    QStringList opened;
    const auto browser = MainWindow::browse;
    MainWindow::browse = [&](const std::string& url) { opened << QString::fromStdString(url); };
    press(&page, "Забыли пароль?");
    press(&page, "Регистрация");
    press(&page, "Условия");
    press(&page, "Конфиденциальность");
    MainWindow::browse = browser;
    const QString base = QString::fromStdString(AppSite::instance().base());
    EXPECT_EQ(opened, QStringList({base + "/profile/?action=forgot", base + "/terms-of-use/",
                                   base + "/privacy-policy/"}));
}

TEST_F(ProfilePageTest, WithoutAUsableSiteAddressNoPageOpens) {
    qputenv("MIRAVEL_SITE_URL", "http://127.0.0.1:9");  // refused: not HTTPS
    ProfilePage& page = open_profile();
    QStringList opened;
    const auto browser = MainWindow::browse;
    MainWindow::browse = [&](const std::string& url) { opened << QString::fromStdString(url); };
    press(&page, "Забыли пароль?");
    MainWindow::browse = browser;
    EXPECT_TRUE(opened.isEmpty()) << opened.join(" ").toStdString();
}

TEST(AvatarLetterTest, FirstCharacterUpperCased) {
    struct Case {
        QString name, letter;
    };
    for (const Case& c : {Case{"ольга", "О"}, Case{"", "П"}, Case{"ivan", "I"},
                          Case{QString("e\u0301mile"), QString("E\u0301")},
                          Case{QString("\U0001F600 smile"), QString("\U0001F600")}})
        EXPECT_EQ(avatar_letter(c.name), c.letter) << c.name.toStdString();
}

TEST_F(ProfilePageTest, RepliesForAViewThatIsGoneChangeNothing) {
    const SiteAccount account = make_account("Пётр");
    write_settings(account.session_settings());
    ProfilePage& first = open_profile();
    const int old_view = first.view_ticket();
    const QString site_plan = "Тариф: Базовый · осталось 30 дн.";
    ASSERT_TRUE(wait_for([&] { return first.lbl_tariff->text() == site_plan; }));

    app->refresh_profile();  // a new view: the replies for the first one are stale
    ProfilePage& page = first;
    ASSERT_NE(page.view_ticket(), old_view);
    ASSERT_TRUE(wait_for([&] { return page.lbl_tariff && page.lbl_tariff->text() == site_plan; }));
    ASSERT_TRUE(wait_for([&] { return page.profile_stats["tests"]->text() == "0"; }));
    controller_of<AccountController>(*app).apply_profile(
        {{"user", {{"name", "Чужой"}}}, {"tariff", {{"name", "Про"}}}}, old_view);
    controller_of<AccountController>(*app).apply_profile_stats({{"summary", {{"total_tests", 9}}}},
                                                               old_view);
    EXPECT_EQ(page.lbl_tariff->text(), site_plan);
    EXPECT_EQ(page.profile_stats["tests"]->text(), "0");
    EXPECT_EQ(config->get("user_name"), "Пётр");

    // A sign-in failure for a form that is no longer shown is not reported on the new one.
    press(&page, "Выйти из аккаунта");
    const int old_form = page.form_ticket();
    press(&page, "Регистрация");
    controller_of<AccountController>(*app).apply_login({false, "Неверный e-mail или пароль"},
                                                       old_form);
    EXPECT_FALSE(page.auth_msg->isVisible());
    // Start-up loading's profile reply carries no view; signed out, it stores nothing.
    controller_of<AccountController>(*app).apply_profile(
        {{"user", {{"name", "Пётр"}, {"email", "p@x.ru"}}}}, std::nullopt);
    EXPECT_EQ(config->get("user_name"), "");
}

}  // namespace
}  // namespace mrv::app::test
