/*
 * Runs the window inside the test program against one dev site that all its tests share. SetUp
 * gives the test a fresh data folder and puts the site's address in the environment; config.json
 * must be written before start_app, which builds the window. Switches thrown on the site and its
 * growing log outlast a test, so overrides have to be cleared and request counts compared with an
 * earlier count.
 */
#include "app_site.h"

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/program.h"
#include "net/http_session.h"
#include "settings/settings.h"

namespace mrv::app::test {
namespace {

// The system's keyring outlives the data folder: a session that a stopped run left there under
// this test's folder must not sign the next run of the test in.
void forget_stored_session() {
    auto store = std::make_shared<Config>(CONFIG_FOLDER);
    Settings(store).clear_tokens();
    store->flush_credentials();
}

}  // namespace

std::string run_dir() {
    const char* run = std::getenv("MRV_APP_RUN");
    return std::string(MRV_APP_WORK_DIR) + "/runs/" +
           (run != nullptr && *run != '\0' ? run : "main");
}

AppSite& AppSite::instance() {
    static AppSite site;
    return site;
}

int AppSite::requests(const std::string& prefix) const {
    std::ifstream log(log_path_);
    int count = 0;
    // Matches only at the start of a line: "POST /a" also counts "POST /a/b", and an empty prefix
    // counts every line.
    for (std::string line; std::getline(log, line);)
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

void AppSite::set_catalogue_outage(bool on) const {
    post_switch("/dev/catalogue/outage", {{"on", on}});
}

void AppSite::set_provider_reply(const std::string& route, int status, const Json& body) const {
    post_switch("/dev/providers/reply", {{"route", route}, {"status", status}, {"body", body}});
}

void AppSite::clear_provider_reply(const std::string& route) const {
    post_switch("/dev/providers/reply", {{"route", route}});
}

void AppSite::post_switch(const std::string& path, const Json& body) const {
    HttpSession session;
    const HttpResponse answer =
        session.send({.method = "POST", .url = base_ + path, .body = body.dump()});
    // A fatal assertion leaves only this function; the calling test is marked failed but runs on.
    ASSERT_EQ(answer.status, 200) << answer.error;
}

void AppTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    data_dir = run_dir() + "/" + info->test_suite_name() + "." + info->name();
    qputenv("LOCALAPPDATA", QByteArray::fromStdString(data_dir));
    // LOCALAPPDATA must already name this test's folder, and the folder goes only afterwards,
    // together with anything this store wrote there.
    forget_stored_session();
    std::filesystem::remove_all(data_dir);
    std::filesystem::create_directories(data_dir);
    qputenv("MIRAVEL_SITE_URL", QByteArray::fromStdString(AppSite::instance().base()));
}

void AppTest::TearDown() {
    // The window goes first because `app` owns it: the sweep below would otherwise delete it a
    // second time.
    app.reset();
    // Toasts and dialogs of this test must not linger into the next one.
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
}

void AppTest::write_settings(const Json& settings) const {
    std::filesystem::create_directories(data_dir + "/MiravelPC");
    std::ofstream(data_dir + "/MiravelPC/config.json") << settings.dump(2);
}

MainWindow& AppTest::start_app(StartOptions options, UpdateManager::Environment updates) {
    AppServices services = AppServices::standard(std::move(updates));
    // The callbacks read `answers` when called, so a test may change them after the window has
    // started.
    services.desktop = {
        .choose_export_file = [this](QWidget*) { return answers.export_file; },
        .confirm = [this](QWidget*, const QString&) { return answers.agree; },
        .browse = [this](const std::string& url) { answers.opened.push_back(url); },
    };
    config = services.config;
    app = std::make_unique<MainWindow>(std::move(services), options);
    return *app;
}

bool AppTest::wait_for(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

}  // namespace mrv::app::test
