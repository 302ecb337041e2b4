// Pictures of every page and dialog in both themes, filled from the dev site, for reviewers to look
// at: the test page idle, during a test and with its result; the catalogue, history and account
// pages; the result, server picker, settings, provider card, update and export dialogs. The file
// names say the view, the theme and the screen's scale, which the run sets (QT_SCALE_FACTOR).

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "app/controllers/account_controller.h"
#include "app/controllers/update_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/dialogs/server_dialog.h"
#include "app/dialogs/settings_dialog.h"
#include "app/dialogs/update_dialog.h"
#include "app/export_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/profile_page.h"
#include "app/pages/providers_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "site_account.h"
#include "ui/translations.h"

namespace mrv::app::test {
namespace {

// "-dark-x2": the theme and the screen's scale.
QString suffix_for(const char* theme) {
    // qRound gives a whole number for the file name, so a fractional ratio of 1.5 is written as
    // "x2".
    const int scale = qRound(QGuiApplication::primaryScreen()->devicePixelRatio());
    // Wrapping the theme in std::string compares the text and not the pointers. Every name but
    // "Тёмная" counts as light: "Светлая" at a ratio of 1 gives "-light-x1".
    return QString(std::string(theme) == "Тёмная" ? "-dark" : "-light") + "-x" +
           QString::number(scale);
}

// A fixed release handed straight to the dialog, so the update picture does not depend on what the
// site offers. The notes hold a line break to show more than one line.
Release sample_release() {
    Release release;
    release.version = "9.9.0";
    release.title = "Miravel 9.9";
    release.notes = "Быстрее замер отдачи.\nИсправлены ошибки.";
    release.published_at = "2026-12-01";
    release.file_size = 48'000'000;
    return release;
}

// Each round uses one window from start to finish, and the order matters: the signed-in pages come
// before the sign-out near the end. A failed ASSERT ends the whole test, so the pictures after it
// are not taken.
TEST_F(AppTest, ScreenshotsOfEveryPageAndDialogInBothThemes) {
    ASSERT_TRUE(ui::install_translations());
    // One account serves both rounds, and its two results are saved once, before the loop.
    const SiteAccount account = make_account("ольга Петрова");
    account.save(93.25, 41.0, 7.46, "Дом.ру");
    account.save(312.4, 280.1, 12.5, "Ростелеком");
    for (const char* theme : {"Тёмная", "Светлая"}) {
        const QString suffix = suffix_for(theme);
        // Taken afresh from the account in each round, so the sign-out that ended the last round
        // does not carry over.
        Json settings = account.session_settings();
        settings["theme"] = theme;
        settings["test_seconds"] = 4;
        settings["threads"] = 2;
        write_settings(settings);
        MainWindow& w = start_app();
        ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));

        save_screenshot(&w, "test-idle" + suffix);
        w.open_server_picker();
        auto* picker = shown_dialog<ServerDialog>(w);
        ASSERT_TRUE(picker);
        save_screenshot(picker, "server-picker" + suffix);
        picker->query()->setText("Новосибирск");
        save_screenshot(picker, "server-picker-no-match" + suffix);
        picker->close();
        w.open_settings();
        auto* settings_dialog = shown_dialog<SettingsDialog>(w);
        ASSERT_TRUE(settings_dialog);
        save_screenshot(settings_dialog, "settings" + suffix);
        expect_whole_lines(settings_dialog, "settings");
        settings_dialog->close();
        {
            // The block ends the dialog's life before the next picture and well before its parent
            // window goes.
            UpdateDialog update(&w, part_of<UpdateController>(w), sample_release());
            save_screenshot(&update, "update" + suffix);
            expect_whole_lines(&update, "update");
        }
        {
            // The pointer owns the dialog and deletes it at the end of the block, while the parent
            // still exists, so the parent has no child left to delete. show() returns at once,
            // where exec() would hold the test until someone closed the dialog.
            const std::unique_ptr<QFileDialog> export_dialog(new_export_dialog(&w));
            export_dialog->show();
            save_screenshot(export_dialog.get(), "export" + suffix);
        }

        test_controller(w).start();
        // The dash stands in the download figure until there is a value, so any other text means
        // the test is under way.
        ASSERT_TRUE(wait_for([&] { return metric_text(w, "dl") != "—"; }, 30000));
        save_screenshot(&w, "test-running" + suffix);
        ASSERT_TRUE(wait_for([&] { return result_dialog(w) != nullptr; }, 40000));
        // The dialog can be open before the result is stored. Waiting for the id makes the picture
        // show the saved state.
        ASSERT_TRUE(wait_for([&] { return result_dialog(w)->saved().id.has_value(); }));
        save_screenshot(result_dialog(w), "result-dialog" + suffix);
        expect_whole_lines(result_dialog(w), "result-dialog");
        result_dialog(w)->close();
        save_screenshot(&w, "test-result" + suffix);

        w.show_page(Page::Providers);
        const auto* providers = w.findChild<ProvidersPage*>();
        ASSERT_TRUE(wait_for([&] { return label_texts(providers).contains("1"); }));
        save_screenshot(&w, "providers" + suffix);
        expect_whole_lines(&w, "providers");
        // first() needs a list that is not empty, which the wait for the "1" label provides.
        QTest::mouseClick(providers->findChildren<QLabel*>("name").first(), Qt::LeftButton);
        auto* card = w.findChild<ProviderDialog*>();
        ASSERT_TRUE(card);
        save_screenshot(card, "provider-card" + suffix);
        expect_whole_lines(card, "provider-card");
        card->close();

        open_page(&w, "История");
        const HistoryPage& history = part_of<HistoryPage>(w);
        // The provider of the first saved result; its label shows that the account's history has
        // arrived.
        ASSERT_TRUE(wait_for([&] { return label_texts(&history).contains("Дом.ру"); }));
        save_screenshot(&w, "history" + suffix);
        expect_whole_lines(&w, "history");

        open_page(&w, "Профиль");
        const ProfilePage& profile = part_of<ProfilePage>(w);
        // The plan and the figures come from two separate replies in either order, so both must
        // have replaced their dashes.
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
        // Pressed without the consent box ticked: the page answers with its own message and sends
        // nothing, so the picture needs no wait.
        find_button(&profile, "Зарегистрироваться")->click();
        save_screenshot(&w, "profile-register" + suffix);
        expect_whole_lines(&w, "profile-register");
        open_page(&w, "История");
        save_screenshot(&w, "history-signed-out" + suffix);
        expect_whole_lines(&w, "history-signed-out");
        // Destroys the window, so the next round starts a new one that reads the other theme. The
        // references into the old window must not be used after this.
        app.reset();
    }
}

}  // namespace
}  // namespace mrv::app::test
