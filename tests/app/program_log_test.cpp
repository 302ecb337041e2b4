// The window's log over a whole signed-in session against the dev site: signing in, a speed test
// against nginx, a check for an update. Neither the log file nor the standard error stream may
// show the session's tokens, the password or the API key, however they are written.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtGlobal>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "app/controllers/test_controller.h"
#include "app/controllers/update_controller.h"
#include "app/pages/test_page.h"
#include "app/program_log.h"
#include "app_site.h"
#include "common/test_env.h"
#include "net/http_session.h"
#include "page_probe.h"
#include "settings/settings.h"
#include "site_account.h"
#include "util/log.h"
#include "util/notices.h"

namespace mrv::app::test {
namespace {

namespace fs = std::filesystem;

std::string random_text() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

Json post(const std::string& url, const Json& body) {
    HttpSession session;
    const HttpResponse answer = session.send({.method = "POST",
                                              .url = url,
                                              .headers = {{"Content-Type", "application/json"}},
                                              .body = body.dump()});
    EXPECT_EQ(answer.status, 200) << answer.error << answer.body;
    return Json::parse(answer.body, nullptr, false);
}

// Key presses carrying each character: keyClicks knows only ASCII.
void type(QLineEdit* entry, const std::string& text) {
    entry->clear();
    for (const QChar ch : QString::fromStdString(text))
        QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

class ProgramLogTest : public AppTest {
protected:
    void TearDown() override {
        AppTest::TearDown();
        start_log({});
        set_notice_sink({});
        qInstallMessageHandler(nullptr);
    }
};

TEST_F(ProgramLogTest, ASignedInSessionWithAnUpdateLeavesNoSecretInTheLogOrOnTheTerminal) {
    const std::string base = AppSite::instance().base();
    // Made past the site client of this process, so that only the window can tell the log.
    const std::string api_key = post(base + "/dev/agent/api-key", Json::object())["api_key"];
    const std::string email = unique_email("log");
    const std::string password = "пароль-" + random_text();
    post(base + "/api/mobile/auth/register", {{"name", "Лог Проверкин"},
                                              {"email", email},
                                              {"password", password},
                                              {"agree_terms", true}});

    const fs::path data_folder = fs::path(data_dir) / CONFIG_FOLDER;
    const fs::path log_file = data_folder / LOG_FILE_NAME;
    const fs::path terminal = fs::path(data_dir) / "stderr.txt";
    std::vector<std::string> secrets{api_key, password};
    {
        const mrv::test::CapturedStderr captured(terminal);
        start_program_log(data_folder);
        write_settings({{"test_seconds", 4}, {"threads", 2}, {"api_key", api_key}});
        MainWindow& w = start_app();
        ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));

        w.show_page(Page::Profile);
        auto* email_entry = w.findChild<QLineEdit*>("sign_in_email");
        auto* password_entry = w.findChild<QLineEdit*>("sign_in_password");
        ASSERT_TRUE(email_entry && password_entry);
        type(email_entry, email);
        type(password_entry, password);
        QTest::keyClick(password_entry, Qt::Key_Return);
        ASSERT_TRUE(wait_for([&] { return has_toast(&w, "Добро пожаловать"); }));

        w.show_page(Page::Test);
        part<QPushButton>(test_page(w), "start").click();
        ASSERT_TRUE(wait_for([&] { return test_controller(w).running(); }, 5000));
        ASSERT_TRUE(wait_for([&] { return !test_controller(w).running(); }, 40000));
        ASSERT_TRUE(wait_for(
            [&] { return result_dialog(w) && result_dialog(w)->saved().id.has_value(); }, 10000));

        controller_of<UpdateController>(w).check(true);
        ASSERT_TRUE(wait_for([&] { return shell_part(w, "banner_area")->isVisible(); }));

        for (std::string& secret : Settings(config).secrets())
            if (!secret.empty()) secrets.push_back(std::move(secret));
        // Careless writers: Qt's messages and the settings store's notices go into the log too.
        qWarning("signed in with %s", password.c_str());
        notice("token " + secrets.back());
        app.reset();
    }
    start_log({});

    ASSERT_GE(secrets.size(), 4u);  // the key, the password, the session's two tokens
    const std::string written = mrv::test::read_file(log_file);
    const std::string shown = mrv::test::read_file(terminal);
    EXPECT_NE(written.find("update: Доступно обновление 2.2.0"), std::string::npos) << written;
    EXPECT_NE(written.find("ui: signed in with ***"), std::string::npos) << written;
    EXPECT_NE(shown.find("ui: token ***"), std::string::npos) << shown;
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(written.find(secret), std::string::npos);
        EXPECT_EQ(shown.find(secret), std::string::npos);
    }
    EXPECT_EQ(fs::status(log_file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_LE(fs::file_size(log_file), LOG_CAP_BYTES);
}

}  // namespace
}  // namespace mrv::app::test
