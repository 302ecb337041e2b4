// Pictures of the account and catalogue pages and the provider card in both themes, filled from
// the dev site, for reviewers to look at.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/controllers/account_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/profile_page.h"
#include "app/pages/providers_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "site_account.h"

namespace mrv::app::test {
namespace {

TEST_F(AppTest, ScreenshotsOfTheAccountAndCataloguePagesInBothThemes) {
    const SiteAccount account = make_account("ольга Петрова");
    account.save(93.25, 41.0, 7.46, "Дом.ру");
    account.save(312.4, 280.1, 12.5, "Ростелеком");
    for (const char* theme : {"Тёмная", "Светлая"}) {
        const QString suffix = std::string(theme) == "Тёмная" ? "-dark" : "-light";
        Json settings = account.session_settings();
        settings["theme"] = theme;
        write_settings(settings);
        MainWindow& w = start_app();

        w.show_page(Page::Providers);
        const auto* providers = w.findChild<ProvidersPage*>();
        ASSERT_TRUE(wait_for([&] { return label_texts(providers).contains("1"); }));
        save_screenshot(&w, "providers" + suffix);
        expect_whole_lines(&w, "providers");
        QTest::mouseClick(providers->findChildren<QLabel*>("name").first(), Qt::LeftButton);
        auto* card = w.findChild<ProviderDialog*>();
        ASSERT_TRUE(card);
        save_screenshot(card, "provider-card" + suffix);
        expect_whole_lines(card, "provider-card");
        card->close();

        open_page(&w, "История");
        const HistoryPage& history = part_of<HistoryPage>(w);
        ASSERT_TRUE(wait_for([&] { return label_texts(&history).contains("Дом.ру"); }));
        save_screenshot(&w, "history" + suffix);
        expect_whole_lines(&w, "history");

        open_page(&w, "Профиль");
        const ProfilePage& profile = part_of<ProfilePage>(w);
        ASSERT_TRUE(wait_for([&] {
            const QString plan = text_of(&profile, "plan");
            const QString tests = text_of(&profile, "total_tests");
            return plan != "<none>" && plan != "Тариф: —" && tests != "<none>" && tests != "—";
        }));
        save_screenshot(&w, "profile-signed-in" + suffix);
        expect_whole_lines(&w, "profile-signed-in");

        find_button(&profile, "Выйти из аккаунта")->click();
        save_screenshot(&w, "profile-sign-in" + suffix);
        expect_whole_lines(&w, "profile-sign-in");
        find_button(&profile, "Регистрация")->click();
        find_button(&profile, "Зарегистрироваться")->click();
        save_screenshot(&w, "profile-register" + suffix);
        expect_whole_lines(&w, "profile-register");
        open_page(&w, "История");
        save_screenshot(&w, "history-signed-out" + suffix);
        expect_whole_lines(&w, "history-signed-out");
        app.reset();
    }
}

}  // namespace
}  // namespace mrv::app::test
