// The update flow in the window against dev sites: silent and manual checks, the banner, the
// dialog and its download, and, in processes of their own, the installed release starting again.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "app/controllers/update_controller.h"
#include "app/dialogs/update_dialog.h"
#include "app_site.h"
#include "child_window.h"
#include "common/test_env.h"
#include "page_probe.h"
#include "ui/toast.h"
#include "update/update_manager.h"

namespace mrv::app::test {
namespace {

namespace fs = std::filesystem;
using mrv::test::read_file;
using mrv::test::write_file;

const Json RELEASE = {{"version", "2.2.0"},
                      {"title", "Miravel 2.2.0"},
                      {"notes", "Исправления."},
                      {"published_at", "2025-03-01 12:34:56"},
                      {"file_size", 262144}};

bool has_toast(QWidget* window, const QString& title) {
    for (ui::Toast* t : window->findChildren<ui::Toast*>())
        if (t->title() == title) return true;
    return false;
}

// The parts of an update dialog, by their names.
QProgressBar* bar_of(const UpdateDialog& dialog) {
    return dialog.findChild<QProgressBar*>("progress");
}
QLabel* status_of(const UpdateDialog& dialog) {
    return dialog.findChild<QLabel*>("status");
}
QPushButton* install_of(const UpdateDialog& dialog) {
    return dialog.findChild<QPushButton*>("install");
}
QPushButton* later_of(const UpdateDialog& dialog) {
    return dialog.findChild<QPushButton*>("later");
}

// A file the size of a small release that passes the executable check of this system.
std::string release_bytes(char filler) {
    return std::string(
               "\x7f"
               "ELF",
               4) +
           std::string(4 << 20, filler);
}

class UpdateFlowTest : public AppTest {
protected:
    // What a check of the update service of `site` comes to.
    UpdateCheck check_at(const std::string& site) const {
        return update_check_of(
            UpdateManager(config, CHANNEL, APP_VERSION, nullptr, {.site = site}).check(true));
    }
    static UpdateDialog* update_dialog(MainWindow& w) { return shown_dialog<UpdateDialog>(w); }
};

TEST_F(UpdateFlowTest, SilentCheckShowsOnlyTheBannerAndLaterChecksKeepIt) {
    MainWindow& w = start_app();
    part_of<UpdateController>(w).check(false);
    ASSERT_TRUE(wait_for([&] { return shell_part(w, "banner_area")->isVisible(); }));
    EXPECT_EQ(shell_part<QLabel>(w, "banner_text")->text(), "Доступна версия 2.2.0");
    EXPECT_EQ(update_dialog(w), nullptr);
    EXPECT_FALSE(has_toast(&w, "Проверка обновлений"));

    // Each later outcome has its toast (none for a silent check) and leaves the banner alone.
    DevSiteProcess current({"--release-version", APP_VERSION});
    struct Case {
        std::string site;
        bool manual;
        const char* toast;
        const char* message;
    };
    for (const Case& c :
         {Case{current.base(), true, "Обновлений нет", "Установлена версия 2.1.0."},
          Case{"https://127.0.0.1:9", true, "Нет связи", "Не удалось проверить обновления."},
          Case{"https://127.0.0.1:9", false, nullptr, nullptr},
          Case{current.base(), false, nullptr, nullptr}}) {
        SCOPED_TRACE(c.site + (c.manual ? " by hand" : " silently"));
        for (ui::Toast* t : w.findChildren<ui::Toast*>()) delete t;
        part_of<UpdateController>(w).apply(check_at(c.site), c.manual);
        const auto toasts = w.findChildren<ui::Toast*>();
        ASSERT_EQ(toasts.size(), c.toast ? 1 : 0);
        if (c.toast) {
            EXPECT_EQ(toasts[0]->title(), c.toast);
            EXPECT_EQ(toasts[0]->message(), c.message);
        }
        EXPECT_EQ(shell_part<QLabel>(w, "banner_text")->text(), "Доступна версия 2.2.0");
        EXPECT_TRUE(shell_part(w, "banner_area")->isVisible());
        EXPECT_EQ(update_dialog(w), nullptr);
    }
}

TEST_F(UpdateFlowTest, OpenUpdateBeforeAnyCheckAsksByHandAndOpensTheDialog) {
    MainWindow& w = start_app();
    config->set("dismissed_update", "2.2.0");  // a manual check opens it all the same
    part_of<UpdateController>(w).open();
    EXPECT_TRUE(has_toast(&w, "Проверка обновлений"));
    ASSERT_TRUE(wait_for([&] { return update_dialog(w) != nullptr; }));
    UpdateDialog& dialog = *update_dialog(w);
    EXPECT_EQ(dialog.windowTitle(), "Обновление");
    // As tall as its content: no stretch of empty space at the end.
    EXPECT_EQ(dialog.width(), 540);
    EXPECT_LE(empty_space_below(&dialog), 30);
    EXPECT_TRUE(shell_part(w, "banner_area")->isVisible());

    // The banner's button builds a new dialog in place of the open one.
    QTest::mouseClick(shell_part(w, "banner_area")->findChild<QPushButton*>("banner_update"),
                      Qt::LeftButton);
    EXPECT_NE(update_dialog(w), &dialog);
}

TEST(UpdateDialogTextTest, MetaLineNamesDateSizeAndMandatory) {
    struct Case {
        Json release;
        std::string line;
    };
    for (const Case& c :
         {Case{RELEASE, "2025-03-01 12:34 · 256.0 КБ"},
          Case{{{"published_at", nullptr}, {"mandatory", true}}, "0.0 Б · обязательное"},
          Case{Json::object(), "0.0 Б"}}) {
        EXPECT_EQ(release_meta_line(c.release.get<Release>()), c.line) << c.release.dump();
    }
}

TEST_F(UpdateFlowTest, ProgressShowsTheBytesAndTheShareOfTheTotal) {
    MainWindow& w = start_app();
    UpdateDialog dialog(&w, part_of<UpdateController>(w), RELEASE.get<Release>());
    struct Case {
        std::int64_t received, total;
        int bar;
        QString status;
    };
    for (const Case& c : {Case{512 << 10, 1 << 20, 500, "Скачано 512.0 КБ из 1.0 МБ"},
                          Case{3 << 20, 1 << 20, 1000, "Скачано 3.0 МБ из 1.0 МБ"},
                          Case{300, 0, 0, "Скачано 300.0 Б"}}) {
        dialog.set_progress(c.received, c.total);
        EXPECT_EQ(bar_of(dialog)->value() * 1000 / bar_of(dialog)->maximum(), c.bar);
        EXPECT_EQ(status_of(dialog)->text(), c.status);
    }
}

TEST_F(UpdateFlowTest, MandatoryReleaseCannotBePostponedAndOthersAreDismissed) {
    MainWindow& w = start_app();
    Json mandatory = RELEASE;
    mandatory["mandatory"] = true;
    mandatory["title"] = "";
    mandatory.erase("notes");
    auto* forced = new UpdateDialog(&w, part_of<UpdateController>(w), mandatory.get<Release>());
    EXPECT_FALSE(later_of(*forced)->isVisible());
    QStringList texts;
    for (QLabel* label : forced->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Обновление Miravel"));
    EXPECT_TRUE(texts.contains("2.2.0 · сейчас 2.1.0"));
    EXPECT_EQ(forced->findChild<QPlainTextEdit*>("notes")->toPlainText(),
              "Описание изменений не указано.");
    EXPECT_EQ(forced->findChild<QLabel*>("meta")->text(),
              "2025-03-01 12:34 · 256.0 КБ · обязательное");
    forced->close();
    QTest::qWait(0);
    ASSERT_TRUE(forced->isVisible());
    EXPECT_EQ(status_of(*forced)->text(), "Это обязательное обновление — его нужно установить.");
    EXPECT_TRUE(status_of(*forced)->styleSheet().contains(w.colors().danger_text.name()));
    EXPECT_EQ(config->get("dismissed_update"), "");
    delete forced;

    QPointer<UpdateDialog> optional =
        new UpdateDialog(&w, part_of<UpdateController>(w), RELEASE.get<Release>());
    QTest::mouseClick(later_of(*optional), Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_TRUE(optional.isNull());
    EXPECT_EQ(config->get("dismissed_update"), "2.2.0");
}

// Site A announces a release whose download comes from site B, which serves other bytes of the
// same size under the same name: the digest cannot match.
class WrongDigestTest : public UpdateFlowTest {
protected:
    void SetUp() override {
        UpdateFlowTest::SetUp();
        write_file(dir_.path() / "a/Miravel-2.2.0-linux", release_bytes('a'));
        write_file(dir_.path() / "b/Miravel-2.2.0-linux", release_bytes('b'));
        served_ = std::make_unique<DevSiteProcess>(QStringList{
            "--release", QString::fromStdString((dir_.path() / "b/Miravel-2.2.0-linux").string())});
        announcing_ = std::make_unique<DevSiteProcess>(QStringList{
            "--release", QString::fromStdString((dir_.path() / "a/Miravel-2.2.0-linux").string()),
            "--public-url", QString::fromStdString(served_->base())});
    }
    mrv::test::TempDir dir_;
    std::unique_ptr<DevSiteProcess> served_, announcing_;
};

TEST_F(WrongDigestTest, FailedDownloadOffersARetryThatDownloadsAgain) {
    MainWindow& w = start_app({}, {.site = announcing_->base()});
    part_of<UpdateController>(w).check(true);
    ASSERT_TRUE(wait_for([&] { return update_dialog(w) != nullptr; }));
    UpdateDialog& dialog = *update_dialog(w);
    const QString red = w.colors().danger_text.name();
    DeliveryTap tap(w);

    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retry" : "first");
        QTest::mouseClick(install_of(dialog), Qt::LeftButton);
        EXPECT_FALSE(install_of(dialog)->isEnabled());
        EXPECT_EQ(install_of(dialog)->text(), "Скачивание…");
        EXPECT_FALSE(later_of(dialog)->isEnabled());
        // Each report is applied and looked at on its own: polling the label could miss them all.
        QStringList progress;
        for (;;) {
            const Delivery delivery = tap.next();
            ASSERT_FALSE(delivery.what.empty());
            if (delivery.what == "update download") break;
            if (delivery.what != "update progress") continue;  // the window's start-up load
            progress << status_of(dialog)->text();
            // A retry keeps the red of the failure while the new progress comes in.
            EXPECT_EQ(status_of(dialog)->styleSheet().contains(red), retry);
        }
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_TRUE(progress.back().endsWith(" из 4.0 МБ")) << progress.back().toStdString();
        EXPECT_EQ(bar_of(dialog)->value(), bar_of(dialog)->maximum());
        EXPECT_EQ(status_of(dialog)->text(), "Не удалось скачать обновление.");
        EXPECT_TRUE(status_of(dialog)->styleSheet().contains(red));
        EXPECT_EQ(install_of(dialog)->text(), "Повторить");
        EXPECT_TRUE(later_of(dialog)->isEnabled());
    }
}

TEST_F(WrongDigestTest, ClosingDuringTheDownloadPostponesAndDropsItsProgress) {
    MainWindow& w = start_app({}, {.site = announcing_->base()});
    part_of<UpdateController>(w).check(true);
    ASSERT_TRUE(wait_for([&] { return update_dialog(w) != nullptr; }));
    QPointer<UpdateDialog> first = update_dialog(w);
    QTest::mouseClick(install_of(*first), Qt::LeftButton);
    first->close();
    QTest::qWait(0);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(config->get("dismissed_update"), "2.2.0");

    // A new dialog downloads again; what is left of the first download never reaches it.
    part_of<UpdateController>(w).open();
    ASSERT_TRUE(wait_for([&] { return update_dialog(w) != nullptr; }));
    UpdateDialog& second = *update_dialog(w);
    QTest::mouseClick(install_of(second), Qt::LeftButton);
    EXPECT_FALSE(install_of(second)->isEnabled());
    EXPECT_NE(status_of(second)->text(), "Не удалось скачать обновление.");
    EXPECT_FALSE(status_of(second)->text().endsWith(" из 2.0 Б"))
        << status_of(second)->text().toStdString();

    ASSERT_TRUE(wait_for([&] { return install_of(second)->isEnabled(); }, 30000));
    EXPECT_EQ(status_of(second)->text(), "Не удалось скачать обновление.");
}

// The whole way in processes of their own: the window (the driver program, standing in for the
// released program) finds the release, downloads and installs it and ends; the installed program
// starts with --updated and announces its version.
TEST(UpdateInstallTest, InstalledReleaseStartsAgainAndAnnouncesItself) {
    mrv::test::TempDir dir;
    const fs::path program = dir.path() / "bin/miravel";
    const std::string driver = read_file(MRV_WINDOW_DRIVER_PATH);
    write_file(program, driver);
    fs::permissions(program, fs::perms::owner_all);
    // Bytes after the end of a program do not keep it from running: they mark the release.
    const std::string marker = "\nrelease 2.2.0\n";
    write_file(dir.path() / "release/Miravel-2.2.0-linux", driver + marker);
    DevSiteProcess site({"--release", QString::fromStdString(
                                          (dir.path() / "release/Miravel-2.2.0-linux").string())});

    const fs::path log = dir.path() / "driver.log";
    QProcessEnvironment env =
        child_environment(QString::fromStdString((dir.path() / "data").string()), site.base(),
                          unique_instance_name());
    env.insert("MRV_DRIVER_LOG", QString::fromStdString(log.string()));
    ChildWindow old(QString::fromStdString(program.string()), env);
    old.send("check_silent");
    ASSERT_TRUE(old.wait_state([](const auto& s) { return !s.at("banner").empty(); }))
        << "exit status " << old.exit_status(0);
    ASSERT_EQ(old.send("click banner_update"), "ok");
    ASSERT_EQ(old.send("click install"), "ok");
    EXPECT_EQ(old.exit_status(60000), 0);
    EXPECT_EQ(read_file(program), driver + marker);

    // The new program's own log lines.
    auto lines = [&] {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    long long pid = 0;
    bool announced = false;
    const bool in_time = QTest::qWaitFor(
        [&] {
            for (const auto& line : lines()) {
                if (line.rfind("started ", 0) == 0 && line.find("--updated") != std::string::npos)
                    pid = std::stoll(line.substr(8));
                announced |= line == "toast Обновление установлено | Версия 2.1.0";
            }
            return announced;
        },
        30000);
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(in_time && announced);
    EXPECT_FALSE(fs::exists(dir.path() / "bin/miravel.old"))
        << "the new one clears the old one away";
}

}  // namespace
}  // namespace mrv::app::test
