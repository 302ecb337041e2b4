#pragma once
// The site and the test server the window talks to in these tests: nginx over TLS as the
// catalogue's only test server, and the dev site with the same test CA, both on loopback.

#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"

namespace mrv::app::test {

// The folder of this run of the test program, for the dev site's log and the tests' data
// folders: runs of the same program side by side (the test entries of one suite in parallel)
// each name their own in MRV_APP_RUN. Screenshots go to the build's folder for all of them.
std::string run_dir();

class AppSite {
public:
    // Started on first use, stopped at the end of the test program.
    static AppSite& instance();
    ~AppSite();

    const std::string& base() const { return base_; }
    // How many requests the dev site answered so far whose log line starts with `prefix`,
    // e.g. "POST /api/mobile/measurement/save -> 200".
    int requests(const std::string& prefix) const;
    // While on, the site's server catalogue is down (its development switch).
    void set_catalogue_outage(bool on) const;
    // The provider route `route` ("top" or "cities") answers `status` and `body` until cleared.
    void set_provider_reply(const std::string& route, int status, const Json& body) const;
    void clear_provider_reply(const std::string& route) const;

private:
    AppSite();
    // Sends a development switch of the dev site.
    void post_switch(const std::string& path, const Json& body) const;
    pid_t pid_ = -1;
    std::string base_;
    std::string log_path_;
};

// What a test answers in the desktop's place.
struct DesktopAnswers {
    QString export_file;              // where an export goes; empty: the user cancels
    bool agree = false;               // the answer to every yes-or-no question
    std::vector<std::string> opened;  // the addresses sent to the browser, in order
};

// A fresh data folder per test, the site's address in the environment, settings written before
// the window starts, and the desktop's prompts answered by the test.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes config.json (merged over nothing) before the window reads it.
    void write_settings(const Json& settings) const;
    // `updates`: where the window's updater looks instead of the site.
    MainWindow& start_app(StartOptions options = {}, UpdateManager::Environment updates = {});
    // Runs the event loop until `done` holds or `ms` pass; true when it held.
    static bool wait_for(const std::function<bool()>& done, int ms = 10000);

    std::string data_dir;
    DesktopAnswers answers;
    // The settings store of the window start_app made.
    std::shared_ptr<Config> config;
    std::unique_ptr<MainWindow> app;
};

}  // namespace mrv::app::test
