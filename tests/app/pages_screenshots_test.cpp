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
        ASSERT_TRUE(wait_for([&] { return label_texts(w.providers_page).contains("1"); }));
        save_screenshot(&w, "providers" + suffix);
        expect_whole_lines(&w, "providers");
        QTest::mouseClick(w.providers_page->findChildren<QLabel*>("name").first(), Qt::LeftButton);
        ProviderDialog* card = shown_dialog<ProviderDialog>(w);
        ASSERT_TRUE(card);
        save_screenshot(card, "provider-card" + suffix);
        expect_whole_lines(card, "provider-card");
        card->close();

        w.show_page(Page::History);
        ASSERT_TRUE(wait_for([&] { return label_texts(w.history_page).contains("Дом.ру"); }));
        save_screenshot(&w, "history" + suffix);
        expect_whole_lines(&w, "history");

        w.show_page(Page::Profile);
        ASSERT_TRUE(wait_for([&] {
            return w.profile_page->lbl_tariff && w.profile_page->lbl_tariff->text() != "Тариф: —" &&
                   w.profile_page->profile_stats["tests"]->text() != "—";
        }));
        save_screenshot(&w, "profile-signed-in" + suffix);
        expect_whole_lines(&w, "profile-signed-in");

        controller_of<AccountController>(w).sign_out();
        save_screenshot(&w, "profile-sign-in" + suffix);
        expect_whole_lines(&w, "profile-sign-in");
        w.profile_page->set_auth_mode("register");
        w.do_register();
        save_screenshot(&w, "profile-register" + suffix);
        expect_whole_lines(&w, "profile-register");
        w.show_page(Page::History);
        save_screenshot(&w, "history-signed-out" + suffix);
        expect_whole_lines(&w, "history-signed-out");
        app.reset();
    }
}

}  // namespace
}  // namespace mrv::app::test
