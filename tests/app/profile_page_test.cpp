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

// The sign-in and registration prefixes carry no status, so refused requests count too. The
// profile and stats prefixes end in "-> 200" and count successful replies only.
const char* LOGIN = "POST /api/mobile/auth/login";
const char* REGISTER = "POST /api/mobile/auth/register";
const char* PROFILE = "GET /api/mobile/auth/profile -> 200";
const char* STATS = "GET /api/mobile/measurement/stats -> 200";

// The site object is shared, so the counts may include earlier requests. Tests therefore read a
// count before acting and compare the difference.
int requests(const char* prefix) {
    return AppSite::instance().requests(prefix);
}

class ProfilePageTest : public AppTest {
protected:
    // Starts the window only if there is none, so settings must be written before the first call.
    // A second call in the same test keeps the window and opens the page again, which gives it a
    // new view ticket.
    ProfilePage& open_profile() {
        if (!app) start_app();
        open_page(app.get(), "Профиль");
        return page();
    }
    // Needs a running window: app is null until open_profile() or start_app() has been called.
    ProfilePage& page() const { return part_of<ProfilePage>(*app); }
    AccountController& controller() const { return part_of<AccountController>(*app); }
    // An entry of the form shown; null when that form is not.
    QLineEdit* entry(const char* name) const { return page().findChild<QLineEdit*>(name); }
    // Looked up by object name on every call and not kept, because switching tabs, signing in and
    // signing out replace the widgets.
    QLabel* message() const { return page().findChild<QLabel*>("auth_message"); }
    QLabel* plan() const { return page().findChild<QLabel*>("plan"); }
    QCheckBox* agree() const { return page().findChild<QCheckBox*>("register_agree"); }
    // A form is recognised by its e-mail entry, which exists only while that form does.
    bool shows_sign_in() const { return entry("sign_in_email") != nullptr; }
    bool shows_registration() const { return entry("register_email") != nullptr; }
    QString figure(const char* name) const { return text_of(&page(), name); }
    // Puts the dev site's base address before each path, so the expected links hold wherever the
    // site is running.
    std::vector<std::string> site_pages(std::initializer_list<const char*> paths) const {
        std::vector<std::string> urls;
        for (const char* path : paths) urls.push_back(AppSite::instance().base() + path);
        return urls;
    }
    // Key presses carrying each character: keyClicks knows only ASCII.
    static void type(QLineEdit* entry, const QString& text) {
        // Key presses add to the text already there, so the entry is emptied first. This lets a
        // test type a second password over a wrong one.
        entry->clear();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // ASSERT_NE needs a function that returns void. When the button is missing it leaves only this
    // helper: the test is marked as failed but goes on with its next line.
    static void press(const QWidget* page, const QString& text) {
        QPushButton* button = find_button(page, text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Gives false while there is no message label, so it can be polled while the page changes its
    // form.
    bool message_is(const QString& text) const { return message() && message()->text() == text; }
    bool message_in(const QString& colour) const { return shown_in(message(), colour); }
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
    ASSERT_TRUE(
        wait_for([&] { return !label_texts(app.get()).contains("Определяем провайдера…"); }));
    EXPECT_TRUE(shows_sign_in());
    ASSERT_TRUE(entry("sign_in_email") && entry("sign_in_password"));
    EXPECT_FALSE(message()->isVisible());

    // The spaces around the address stay in the entry for both attempts. The second one succeeds,
    // which shows that they are removed before sending.
    type(entry("sign_in_email"), "  " + QString::fromStdString(account.email) + " ");
    // Eight letters, hence the eight bullets expected below.
    type(entry("sign_in_password"), "неверный");
    // "•" for each
    EXPECT_EQ(entry("sign_in_password")->displayText(), QString(8, QChar(0x2022)));
    const int logins = requests(LOGIN);
    press(&page, "Войти");
    // Checked without a wait: the click itself sets this text, before the reply can be handled.
    EXPECT_TRUE(message_is("Вход…"));
    EXPECT_TRUE(message_in(app->colors().muted.name()));
    ASSERT_TRUE(wait_for([&] { return message_is("Неверный e-mail или пароль"); }));
    EXPECT_TRUE(message_in(app->colors().danger_text.name()));
    EXPECT_EQ(requests(LOGIN), logins + 1);
    EXPECT_EQ(entry("sign_in_password")->text(), "неверный");  // the entries keep what was typed

    // Read just before the successful sign-in, so that the checks below can demand exactly one
    // profile request and one stats request for it.
    const int profiles = requests(PROFILE), stats = requests(STATS);
    type(entry("sign_in_password"), QString::fromStdString(account.password));
    // Enter signs in as the button does.
    QTest::keyClick(entry("sign_in_password"), Qt::Key_Return);
    ASSERT_TRUE(wait_for([&] { return has_toast(app.get(), "Добро пожаловать"); }));
    // The plan label belongs to the signed-in view alone, so finding it proves the switch.
    ASSERT_TRUE(plan());
    EXPECT_TRUE(label_texts(&page).contains("ольга Петрова"));
    EXPECT_TRUE(label_texts(&page).contains(QString::fromStdString(account.email)));
    EXPECT_EQ(page.findChild<QLabel*>("avatar")->text(), "О");
    // A new account has no measurements, so "0" means the stats reply has arrived and replaced the
    // dash.
    ASSERT_TRUE(wait_for([&] { return figure("total_tests") == "0"; }));
    ASSERT_TRUE(wait_for([&] { return plan()->text() != "Тариф: —"; }));
    EXPECT_EQ(plan()->text(), "Тариф: Базовый · осталось 30 дн.");
    EXPECT_EQ(requests(PROFILE), profiles + 1);
    EXPECT_EQ(requests(STATS), stats + 1);
    EXPECT_EQ(config->get("user_name"), "ольга Петрова");

    // Signing out takes effect within the click: the toast, the sign-in form and the emptied
    // settings are all checked without waiting.
    press(&page, "Выйти из аккаунта");
    EXPECT_TRUE(has_toast(app.get(), "Вы вышли"));
    EXPECT_TRUE(shows_sign_in());
    EXPECT_TRUE(entry("sign_in_email") && !plan());
    EXPECT_EQ(config->get("jwt"), "");
    EXPECT_EQ(config->get("user_name"), "");
    open_page(app.get(), "История");
    const HistoryPage& history = part_of<HistoryPage>(*app);
    EXPECT_TRUE(label_texts(&history).contains("Войдите, чтобы видеть историю"));
    // The button on the history page leads back to the same profile page object, so the reference
    // taken at the start still holds.
    press(&history, "Войти или зарегистрироваться");
    EXPECT_TRUE(page.isVisible() && !history.isVisible());
    EXPECT_TRUE(entry("sign_in_email"));
}

TEST_F(ProfilePageTest, WhatIsCheckedHereAndWhatIsLeftToTheSite) {
    const SiteAccount account = make_account("Ivan", false);
    ProfilePage& page = open_profile();
    // Covers all three presses that follow. The first two lack an e-mail or a password and send
    // nothing; only the password of spaces is sent, so the count ends exactly one higher.
    const int logins = requests(LOGIN);

    // Nothing is sent without an e-mail (white space is none) or a password.
    type(entry("sign_in_email"), "   ");
    type(entry("sign_in_password"), "secret");
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Введите email и пароль"));
    EXPECT_TRUE(message_in(app->colors().danger_text.name()));
    type(entry("sign_in_email"), QString::fromStdString(account.email));
    entry("sign_in_password")->clear();
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Введите email и пароль"));

    // A password of spaces goes as typed: the site finds it wrong rather than missing.
    type(entry("sign_in_password"), "   ");
    press(&page, "Войти");
    ASSERT_TRUE(wait_for([&] { return message_is("Неверный e-mail или пароль"); }));
    EXPECT_EQ(requests(LOGIN), logins + 1);

    // The other tab clears the message and starts from empty entries.
    press(&page, "Регистрация");
    EXPECT_TRUE(shows_registration());
    EXPECT_FALSE(entry("sign_in_email"));
    EXPECT_EQ(entry("register_email")->text(), "");
    EXPECT_FALSE(message()->isVisible());
    EXPECT_EQ(entry("register_password")->echoMode(), QLineEdit::Password);

    // Without consent nothing is sent, even with every field empty.
    const int registrations = requests(REGISTER);
    press(&page, "Зарегистрироваться");
    EXPECT_TRUE(message_is("Подтвердите согласие с условиями"));
    EXPECT_TRUE(message_in(app->colors().danger_text.name()));
    // With consent and empty fields the site decides.
    QTest::mouseClick(agree(), Qt::LeftButton);
    // If the click missed the box, the next press would stop at the consent message and the wait
    // for the site's answer would run out.
    ASSERT_TRUE(agree()->isChecked());
    press(&page, "Зарегистрироваться");
    EXPECT_TRUE(message_is("Регистрация…"));
    ASSERT_TRUE(wait_for([&] { return message_is("Укажите имя"); }));
    EXPECT_TRUE(message_in(app->colors().danger_text.name()));
    EXPECT_EQ(requests(REGISTER), registrations + 1);
    // Going back drops the registration form with its entries and hides the site's error.
    press(&page, "Вход");
    EXPECT_TRUE(shows_sign_in());
    EXPECT_FALSE(message()->isVisible());
    EXPECT_FALSE(entry("register_name"));
}

TEST_F(ProfilePageTest, RegistrationLeadsToTheSignInForm) {
    ProfilePage& page = open_profile();
    press(&page, "Регистрация");
    type(entry("register_name"), "  Анна Смирнова ");
    // A fresh address for each run, since one that is already registered could be refused for that
    // reason.
    const QString email = QString::fromStdString(unique_email("anna"));
    type(entry("register_email"), email);
    type(entry("register_password"), "short");  // shorter than the site allows
    QTest::mouseClick(agree(), Qt::LeftButton);
    press(&page, "Зарегистрироваться");
    ASSERT_TRUE(wait_for([&] { return message_is("Пароль должен быть не короче 8 символов"); }));
    // A refused registration keeps the form as it was. The test relies on this: it retypes only
    // the password and does not tick the consent box again before the second press.
    EXPECT_EQ(entry("register_email")->text(), email);

    type(entry("register_password"), "достаточно длинный");
    press(&page, "Зарегистрироваться");
    // Success replaces the registration form with the sign-in form, and the green message is shown
    // on the new form.
    ASSERT_TRUE(wait_for([&] { return shows_sign_in(); }));
    EXPECT_TRUE(message_is("Регистрация успешна. Подтвердите email и войдите."));
    EXPECT_TRUE(message_in(app->colors().success_text.name()));
    EXPECT_EQ(entry("sign_in_email")->text(), "");  // the e-mail is not carried over

    // A check that fails after the green message is an error again, in red.
    press(&page, "Войти");
    EXPECT_TRUE(message_is("Введите email и пароль"));
    EXPECT_TRUE(message_in(app->colors().danger_text.name()));

    // No confirmation step comes between registering and signing in: the dev site accepts the new
    // account at once, whatever the message asks for.
    type(entry("sign_in_email"), email);
    type(entry("sign_in_password"), "достаточно длинный");
    press(&page, "Войти");
    ASSERT_TRUE(wait_for([&] { return plan() != nullptr; }));
    EXPECT_TRUE(label_texts(&page).contains("Анна Смирнова"));  // trimmed before it was sent
}

TEST_F(ProfilePageTest, SignedInViewShowsThePlanAndTheThirtyDayFigures) {
    const SiteAccount account = make_account("élodie");
    // Two equal results make the averages equal to the saved speeds, while the count of 2 shows
    // that both were included.
    account.save(2.5, 3.5, 20);
    account.save(2.5, 3.5, 20);
    // Written before the window starts, so it finds the session and opens the signed-in view
    // without a form.
    write_settings(account.session_settings());
    ProfilePage& page = open_profile();
    ASSERT_TRUE(plan());
    EXPECT_EQ(page.findChild<QLabel*>("avatar")->text(), "É");
    // The averages of 2.5 and 3.5, in the gauge's units.
    ASSERT_TRUE(wait_for([&] { return figure("total_tests") == "2"; }));
    EXPECT_EQ(figure("avg_download"), "2.5 Мбит/с");
    EXPECT_EQ(figure("avg_upload"), "3.5 Мбит/с");

    // The menu: the settings dialog, a manual update check, the account on the site.
    press(&page, "Настройки приложения   ›");
    auto* settings = app->findChild<SettingsDialog*>();
    ASSERT_TRUE(settings && settings->isVisible());
    settings->close();
    press(&page, "Проверить обновления   ›");
    EXPECT_TRUE(has_toast(app.get(), "Проверка обновлений"));
    press(&page, "Открыть личный кабинет   ›");
    // The whole list is compared, so this also shows that the settings and update entries opened
    // no page.
    EXPECT_EQ(answers.opened, site_pages({"/profile/"}));
}

TEST_F(ProfilePageTest, PlanLineFiguresAndAvatarFromTheReplies) {
    // A stored token is enough for the signed-in view, but this one belongs to no account. The
    // values checked below thus come from the replies handed over here and not from the site.
    write_settings({{"jwt", "no-such-token"}, {"user_name", ""}});
    ProfilePage& page = open_profile();
    ASSERT_TRUE(plan());
    // An empty name is shown as "Пользователь", and the avatar takes its first letter, "П".
    EXPECT_TRUE(label_texts(&page).contains("Пользователь"));
    EXPECT_EQ(page.findChild<QLabel*>("avatar")->text(), "П");
    // The replies below must carry the ticket of the current view, or the page would ignore them
    // as stale.
    const int view = page.view_ticket();

    struct PlanCase {
        Json reply;
        const char* line;
    };
    // The days are shown only when there are some: 12 gives "осталось 12 дн.", while 0, an empty
    // string and a missing field leave that part out. A number sent as text, "7", counts as 7. An
    // empty or missing plan name becomes "Базовый".
    for (const PlanCase& c : {
             PlanCase{{{"tariff", {{"name", "Про"}, {"days_left", 12}}}},
                      "Тариф: Про · осталось 12 дн."},
             PlanCase{{{"tariff", {{"name", "Про"}, {"days_left", 0}}}}, "Тариф: Про"},
             PlanCase{{{"tariff", {{"name", "Про"}, {"days_left", ""}}}}, "Тариф: Про"},
             PlanCase{{{"tariff", {{"name", ""}, {"days_left", "7"}}}},
                      "Тариф: Базовый · осталось 7 дн."},
             PlanCase{Json::object(), "Тариф: Базовый"},
         }) {
        // Handing the parsed reply to the controller updates the label before the call returns, so
        // no wait is needed.
        controller().apply_profile(c.reply.get<Profile>(), view);
        EXPECT_EQ(plan()->text(), c.line) << c.reply.dump();
    }

    struct StatsCase {
        Json summary;
        const char *dl, *ul, *tests;
    };
    // A missing or null number counts as zero, numeric text such as "12.6" is read as a number,
    // and "n/a" gives a dash. The count loses its fraction, so 7.9 becomes 7. From the unrounded
    // value 15185.2 the unit changes: 15.1852 is shown as 15.19 Гбит/с. 999.96 is still below
    // 1000, so it keeps Мбит/с and only then rounds to 1000.0.
    for (const StatsCase& c : {
             StatsCase{
                 {{"avg_download", 2.5}, {"avg_upload", 98.5}}, "2.5 Мбит/с", "98.5 Мбит/с", "0"},
             StatsCase{{{"avg_download", 99.5}, {"avg_upload", nullptr}, {"total_tests", 7.9}},
                       "99.5 Мбит/с",
                       "0.0 Мбит/с",
                       "7"},
             StatsCase{{{"avg_download", "12.6"}, {"avg_upload", "n/a"}, {"total_tests", 3}},
                       "12.6 Мбит/с",
                       "—",
                       "3"},
             StatsCase{{{"avg_download", 15185.2}, {"avg_upload", 999.96}, {"total_tests", 3}},
                       "15.19 Гбит/с",
                       "1000.0 Мбит/с",
                       "3"},
         }) {
        // The figures sit under a "summary" key in the reply, so each case is wrapped in one
        // before it is parsed.
        controller().apply_profile_stats(Json{{"summary", c.summary}}.get<ProfileSummary>(), view);
        EXPECT_EQ(figure("avg_download"), c.dl) << c.summary.dump();
        EXPECT_EQ(figure("avg_upload"), c.ul) << c.summary.dump();
        EXPECT_EQ(figure("total_tests"), c.tests) << c.summary.dump();
    }
}

TEST_F(ProfilePageTest, LinksOpenTheSitesPages) {
    ProfilePage& page = open_profile();
    press(&page, "Забыли пароль?");
    // The links to the terms and the privacy policy are on the registration form, so the tab is
    // changed first. Changing it opens no page, as the three addresses expected below show.
    press(&page, "Регистрация");
    press(&page, "Условия");
    press(&page, "Конфиденциальность");
    EXPECT_EQ(answers.opened,
              site_pages({"/profile/?action=forgot", "/terms-of-use/", "/privacy-policy/"}));
}

TEST_F(ProfilePageTest, WithoutAUsableSiteAddressNoPageOpens) {
    qputenv("MIRAVEL_SITE_URL", "http://127.0.0.1:9");  // refused: not HTTPS
    ProfilePage& page = open_profile();
    press(&page, "Забыли пароль?");
    // The text after << is evaluated only when the check fails, that is when the list has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(answers.opened.empty()) << answers.opened.front();
}

TEST(AvatarLetterTest, FirstCharacterUpperCased) {
    struct Case {
        QString name, letter;
    };
    // The letter is a whole visible character and not one QChar: "e" keeps its combining accent,
    // and the emoji keeps both of its UTF-16 halves. An empty name gives "П", as on the page.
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
    // The first view has its real plan before it is replaced, so the old ticket is one that was
    // once accepted.
    ASSERT_TRUE(wait_for([&] { return plan()->text() == site_plan; }));

    open_profile();  // a new view: the replies for the first one are stale
    ProfilePage& page = first;
    // The page object is the same; only the ticket tells the two views apart.
    ASSERT_NE(page.view_ticket(), old_view);
    ASSERT_TRUE(wait_for([&] { return plan() && plan()->text() == site_plan; }));
    // With both real replies in place, nothing on its way from the site can cover up a change made
    // by the stale replies below.
    ASSERT_TRUE(wait_for([&] { return figure("total_tests") == "0"; }));
    // The name and the plan both differ from the account's own, so a stale reply that got through
    // would show in the label or in the settings.
    controller().apply_profile(
        Json{{"user", {{"name", "Чужой"}}}, {"tariff", {{"name", "Про"}}}}.get<Profile>(),
        old_view);
    controller().apply_profile_stats(Json{{"summary", {{"total_tests", 9}}}}.get<ProfileSummary>(),
                                     old_view);
    EXPECT_EQ(plan()->text(), site_plan);
    EXPECT_EQ(figure("total_tests"), "0");
    // A stale reply must not reach the stored settings either.
    EXPECT_EQ(config->get("user_name"), "Пётр");

    // A sign-in failure for a form that is no longer shown is not reported on the new one.
    press(&page, "Выйти из аккаунта");
    // Forms have a ticket of their own. It is read after signing out, while the sign-in form is
    // shown; changing to the registration tab then makes it out of date.
    const int old_form = page.form_ticket();
    press(&page, "Регистрация");
    controller().apply_login({false, "Неверный e-mail или пароль"}, old_form);
    EXPECT_FALSE(message()->isVisible());
    // Start-up loading's profile reply carries no view; signed out, it stores nothing.
    controller().apply_profile(
        Json{{"user", {{"name", "Пётр"}, {"email", "p@x.ru"}}}}.get<Profile>(), std::nullopt);
    // Signing out emptied the name, and a late reply must not bring it back.
    EXPECT_EQ(config->get("user_name"), "");
}

// The test page's idle line says what becomes of the results: signed in after a restart, back to
// anonymous after signing out.
TEST_F(ProfilePageTest, TheTestPagesStatusLineFollowsTheAccount) {
    const SiteAccount account = make_account("Ольга");
    // A session already in the settings when the window starts stands for a restart while signed
    // in.
    write_settings(account.session_settings());
    MainWindow& w = start_app();
    // Read without a wait: the line follows from the stored session, not from a reply by the site.
    EXPECT_EQ(text_of(&test_page(w), "status"), "Вы вошли · результаты сохраняются в профиле");
    open_page(&w, "Профиль");
    QPushButton* sign_out = find_button(&w, "Выйти из аккаунта");
    ASSERT_NE(sign_out, nullptr);
    sign_out->click();
    // The test page is not the one shown now, yet its line has already changed, so it is right
    // when the user goes back.
    EXPECT_EQ(text_of(&test_page(w), "status"), "Анонимный режим · ключи не нужны");
}

}  // namespace
}  // namespace mrv::app::test
