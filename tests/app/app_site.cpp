#include "app_site.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/test_server.h"

namespace mrv::app::test {

AppSite& AppSite::instance() {
    static AppSite site;
    return site;
}

AppSite::AppSite() {
    auto& nginx = mrv::test::TestServer::instance();  // also trusts its CA process-wide
    const QString work = MRV_APP_WORK_DIR;
    QDir().mkpath(work);
    log_path_ = (work + "/devsite.log").toStdString();
    process_ = std::make_unique<QProcess>();
    process_->setStandardErrorFile(QString::fromStdString(log_path_));
    process_->start(MRV_DEVSITE_PATH,
                    {"--port", "0", "--cert", QString::fromStdString(nginx.certs_dir() + "/server.pem"),
                     "--key", QString::fromStdString(nginx.certs_dir() + "/server.key"),
                     "--test-server", QString::fromStdString(nginx.base())});
    if (!process_->waitForStarted(10000)) throw std::runtime_error("the dev site did not start");
    QByteArray line;
    while (!line.contains('\n') && process_->waitForReadyRead(10000)) line += process_->readLine();
    const QByteArray prefix = "listening on ";
    if (!line.startsWith(prefix)) throw std::runtime_error("the dev site said: " + line.toStdString());
    base_ = line.mid(prefix.size()).trimmed().toStdString();
}

AppSite::~AppSite() {
    process_->terminate();
    process_->waitForFinished(3000);
}

int AppSite::requests(const std::string& prefix) const {
    std::ifstream log(log_path_);
    int count = 0;
    for (std::string line; std::getline(log, line);)
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

void AppTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    data_dir = std::string(MRV_APP_WORK_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::remove_all(data_dir);
    std::filesystem::create_directories(data_dir);
    setenv("LOCALAPPDATA", data_dir.c_str(), 1);
    setenv("MIRAVEL_SITE_URL", AppSite::instance().base().c_str(), 1);
}

void AppTest::TearDown() {
    app.reset();
    // Toasts and dialogs of this test must not linger into the next one.
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
}

void AppTest::write_settings(const Json& settings) const {
    std::filesystem::create_directories(data_dir + "/MiravelPC");
    std::ofstream(data_dir + "/MiravelPC/config.json") << settings.dump(2);
}

ClientApp& AppTest::start_app(StartOptions options) {
    app = std::make_unique<ClientApp>(options);
    return *app;
}

bool AppTest::wait_for(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

}  // namespace mrv::app::test
