// The servers these tests talk to, started by the test program itself: nginx through the engine
// tests' fixture, and the dev site listing it as the catalogue's only test server.

#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app_site.h"
#include "support/test_server.h"

namespace mrv::app::test {

AppSite::AppSite() {
    auto& nginx = mrv::test::TestServer::instance();  // also trusts its CA process-wide
    const std::string work = run_dir();
    std::filesystem::create_directories(work);
    log_path_ = work + "/devsite.log";
    const std::string out_path = work + "/devsite.out";
    std::filesystem::remove(out_path);
    // Started with posix_spawn rather than QProcess: QProcess's child shares the parent's memory
    // until it executes, and ThreadSanitizer, which these tests also run under, loses track of
    // the main thread's locks after such a child.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const std::string cert = nginx.certs_dir() + "/server.pem";
    const std::string key = nginx.certs_dir() + "/server.key";
    const std::string test_server = nginx.base();
    const char* argv[] = {MRV_DEVSITE_PATH,    "--port", "0",         "--cert",
                          cert.c_str(),        "--key",  key.c_str(), "--test-server",
                          test_server.c_str(), nullptr};
    const int failed = posix_spawn(&pid_, MRV_DEVSITE_PATH, &files, nullptr,
                                   const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) throw std::runtime_error("the dev site did not start");

    const std::string prefix = "listening on ";
    std::string line;
    const bool answered = QTest::qWaitFor(
        [&] {
            std::ifstream out(out_path);
            return std::getline(out, line) && out.good();
        },
        10000);
    if (!answered || line.rfind(prefix, 0) != 0)
        throw std::runtime_error("the dev site said: " + line);
    base_ = line.substr(prefix.size());
}

AppSite::~AppSite() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace mrv::app::test
