// The results kept on this computer, in the real window against the dev site and nginx: a run is
// kept (also when the database was damaged) with the site's id, and the history page lists the
// kept results in pages with their chart, exports them and deletes them after a confirmation.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/controllers/test_controller.h"
#include "app/export_dialog.h"
#include "app/pages/history_page.h"
#include "app/pages/local_results_view.h"
#include "app/pages/results_chart.h"
#include "app_site.h"
#include "page_probe.h"
#include "results/result_store.h"
#include "ui/toast.h"
#include "ui/translations.h"

namespace mrv::app::test {
namespace {

// The chart's scale says its numbers in the gauge's units: megabits below a top of 1000,
// gigabits from there on, each line a whole step.
TEST(ResultsChartScale, NumbersAndUnitFollowTheFastestRun) {
    struct Case {
        double highest;
        QStringList labels;
        const char* unit;
    };
    const Case cases[] = {
        {0.0, {"0", "1", "2", "3", "4"}, "Мбит/с"},
        {129.0, {"0", "50", "100", "150", "200"}, "Мбит/с"},
        {700.0, {"0", "200", "400", "600", "800"}, "Мбит/с"},
        {900.0, {"0", "0.5", "1", "1.5", "2"}, "Гбит/с"},
        {7400.0, {"0", "2", "4", "6", "8"}, "Гбит/с"},
        {13135.7, {"0", "5", "10", "15", "20"}, "Гбит/с"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        const ChartScale scale = chart_scale(c.highest);
        EXPECT_EQ(scale.labels, c.labels);
        EXPECT_EQ(scale.unit, QString(c.unit));
    }
}

class LocalResultsTest : public AppTest {
protected:
    LocalResultsView& open_local(MainWindow& w) {
        open_page(&w, "История");
        return part_of<LocalResultsView>(w);
    }
    static const ResultsChart& chart(const LocalResultsView& local) {
        return *local.findChild<ResultsChart*>("local_chart");
    }
    static QPushButton* button(const LocalResultsView& local, const char* name) {
        return local.findChild<QPushButton*>(name);
    }
    std::filesystem::path store_path() const {
        return result_store_path(std::filesystem::path(data_dir) / "MiravelPC");
    }
    bool toasted(MainWindow& w, const QString& title) {
        for (ui::Toast* t : w.findChildren<ui::Toast*>())
            if (t->title() == title) return true;
        return false;
    }
    static QStringList texts(QWidget* root) {
        QStringList all;
        for (QLabel* label : root->findChildren<QLabel*>()) all << label->text();
        return all;
    }
};

TEST_F(LocalResultsTest, ARunIsKeptWithTheSitesIdAlsoWhenTheDatabaseWasDamaged) {
    write_settings({{"test_seconds", 4}, {"threads", 2}});
    std::ofstream(store_path()) << "не база данных";
    MainWindow& w = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
    test_controller(w).start();
    ASSERT_TRUE(wait_for([&] { return !test_controller(w).running(); }, 40000));
    // The result is shown whatever became of the database.
    ASSERT_TRUE(wait_for([&] { return result_dialog(w) != nullptr; }, 5000));
    ASSERT_TRUE(wait_for([&] { return toasted(w, "База результатов была повреждена"); }));
    ASSERT_TRUE(wait_for([&] {
        return ResultStore(store_path()).count() == 1 &&
               ResultStore(store_path()).list(1)[0].site_saved;
    }));
    const LocalResult kept = ResultStore(store_path()).list(1)[0];
    ASSERT_TRUE(wait_for([&] { return result_dialog(w)->saved().id.has_value(); }));
    EXPECT_EQ(kept.site_id, *result_dialog(w)->saved().id);
    EXPECT_GT(kept.record.dl, 1.0);
    int broken = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store_path().parent_path()))
        broken += entry.path().filename().string().rfind("results.sqlite.broken-", 0) == 0;
    EXPECT_EQ(broken, 1);

    LocalResultsView& local = open_local(w);
    ASSERT_TRUE(wait_for([&] { return local.shown() == 1; }));
    EXPECT_TRUE(texts(&local).contains(QString::fromStdString(kept.record.server)));
    EXPECT_EQ(chart(local).points().size(), 1u);
    EXPECT_FALSE(button(local, "local_more")->isVisible());
}

TEST_F(LocalResultsTest, PagesOfFiftyAChartOfThirtyExportAndClear) {
    {
        ResultStore store(store_path());
        for (int i = 0; i < 120; ++i) {
            LocalResult r;
            r.record.timestamp = 1'765'000'000 + i * 3600;
            r.record.dl = 10 + i;
            r.record.ul = 5 + i;
            r.record.server = "Сервер " + std::to_string(i);
            r.connection_type = "ETHERNET";
            store.add(r);
        }
    }
    MainWindow& w = start_app();
    LocalResultsView& local = open_local(w);
    ASSERT_TRUE(wait_for([&] { return local.shown() == 50; }));
    EXPECT_TRUE(texts(&local).contains("Сервер 119"));
    EXPECT_FALSE(texts(&local).contains("Сервер 69"));
    ASSERT_EQ(chart(local).points().size(), 30u);
    EXPECT_EQ(chart(local).points().back().download, 129);  // the newest at the right
    EXPECT_EQ(chart(local).points().front().download, 100);
    // Up to 129 Mbit/s: four even steps of whole numbers.
    EXPECT_EQ(chart(local).scale().labels, QStringList({"0", "50", "100", "150", "200"}));
    EXPECT_FALSE(chart(local).findChild<QLabel*>("chart_empty")->isVisibleTo(&w));
    save_screenshot(&w, "history-local-dark");
    w.change_theme(Theme::Light);
    save_screenshot(&w, "history-local-light");
    QPushButton* more = button(local, "local_more");
    for (const int shown : {100, 120}) {
        ASSERT_TRUE(more->isVisibleTo(&w));
        QTest::mouseClick(more, Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return local.shown() == shown; }));
    }
    EXPECT_TRUE(texts(&local).contains("Сервер 0"));
    EXPECT_FALSE(more->isVisibleTo(&w));

    for (const char* name : {"kept.csv", "kept.json"}) {
        const QString file = QString::fromStdString(data_dir) + "/" + name;
        answers.export_file = file;
        QTest::mouseClick(button(local, "local_export"), Qt::LeftButton);
        // On Windows the file can be there a moment before the writer lets go of it.
        QFile written(file);
        ASSERT_TRUE(wait_for([&] { return written.open(QIODevice::ReadOnly); })) << name;
        const QByteArray text = written.readAll();
        if (file.endsWith(".csv"))
            EXPECT_EQ(text.count("\r\n"), 121);
        else
            EXPECT_EQ(Json::parse(text.toStdString()).size(), 120u);
    }
    EXPECT_TRUE(wait_for([&] { return toasted(w, "Экспорт готов"); }));

    std::map<std::string, QImage> enabled_look;
    for (const char* name : {"local_export", "local_clear"})
        enabled_look[name] = button(local, name)->grab().toImage();
    answers.agree = false;
    QTest::mouseClick(button(local, "local_clear"), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(ResultStore(store_path()).count(), 120);
    answers.agree = true;
    QTest::mouseClick(button(local, "local_clear"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return local.shown() == 0; }));
    EXPECT_EQ(ResultStore(store_path()).count(), 0);
    EXPECT_TRUE(texts(&local).contains("Здесь появятся ваши замеры."));
    EXPECT_TRUE(chart(local).points().empty());
    // An empty chart says so in words instead of numbering a scale of nothing.
    EXPECT_TRUE(chart(local).scale().labels.isEmpty());
    EXPECT_TRUE(chart(local).findChild<QLabel*>("chart_empty")->isVisibleTo(&w));
    EXPECT_EQ(chart(local).findChild<QLabel*>("chart_empty")->text(),
              "График появится после первого замера");
    // With nothing to export or delete, both buttons are off and look it.
    for (const auto& [name, look] : enabled_look) {
        QPushButton* off = button(local, name.c_str());
        EXPECT_FALSE(off->isEnabled()) << name;
        EXPECT_NE(off->grab().toImage(), look) << name;
    }
}

// The dialog an export asks in: Russian buttons and captions from the toolkit's own translation,
// the window's theme, the user's documents folder.
TEST_F(LocalResultsTest, TheExportDialogSpeaksRussianAndOpensInTheDocuments) {
    const QString documents = QString::fromStdString(data_dir) + "/Документы";
    QDir().mkpath(documents);
    const QString config_home = QString::fromStdString(data_dir) + "/config";
    QDir().mkpath(config_home);
    QFile dirs(config_home + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    dirs.close();
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config_home.toUtf8());
    ASSERT_TRUE(ui::install_translations());
    MainWindow& w = start_app();
    for (const Theme theme : {Theme::Dark, Theme::Light}) {
        w.change_theme(theme);
        const std::unique_ptr<QFileDialog> dialog(new_export_dialog(&w));
        dialog->show();
        QStringList buttons;
        for (const QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible()) buttons << b->text().remove('&');
        EXPECT_TRUE(buttons.contains("Сохранить")) << buttons.join(", ").toStdString();
        EXPECT_TRUE(buttons.contains("Отмена")) << buttons.join(", ").toStdString();
        EXPECT_FALSE(label_texts(dialog.get()).contains("Look in:"));
        // The folder set above on Linux; on Windows the user's own, which the system names.
        EXPECT_EQ(dialog->directory().absolutePath(),
                  QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                      .absolutePath());
        EXPECT_TRUE(shown_in(dialog.get(), w.colors().bg.name()));
        save_screenshot(dialog.get(),
                        theme == Theme::Dark ? "export-dialog-dark" : "export-dialog-light");
    }
    if (old_config.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old_config);
}

// A row kept by an older build may hold a server's name that is not UTF-8, and any kept name may
// read as a spreadsheet formula: the page shows it repaired, and both exports are written.
TEST_F(LocalResultsTest, ADamagedRowIsShownAndExportedRepaired) {
    {
        LocalResult r;
        r.record.timestamp = 1'765'000'000;
        r.record.dl = 93.4;
        r.record.server = "caf\xE9";
        r.connection_name = "=1+1";
        ResultStore(store_path()).add(r);
    }
    MainWindow& w = start_app();
    LocalResultsView& local = open_local(w);
    ASSERT_TRUE(wait_for([&] { return local.shown() == 1; }));
    EXPECT_TRUE(texts(&local).contains(QString::fromUtf8("caf\uFFFD")))
        << texts(&local).join(" | ").toStdString();

    for (const char* name : {"kept.csv", "kept.json"}) {
        const QString file = QString::fromStdString(data_dir) + "/" + name;
        answers.export_file = file;
        QTest::mouseClick(button(local, "local_export"), Qt::LeftButton);
        QFile written(file);
        ASSERT_TRUE(wait_for([&] { return written.open(QIODevice::ReadOnly); })) << name;
        const std::string text = written.readAll().toStdString();
        if (file.endsWith(".csv")) {
            EXPECT_NE(text.find(",caf\uFFFD,"), std::string::npos) << text;
            EXPECT_NE(text.find(",'=1+1,"), std::string::npos) << text;
        } else {
            const Json rows = Json::parse(text, nullptr, false);
            ASSERT_TRUE(rows.is_array()) << text;
            EXPECT_EQ(rows[0]["server"], "caf\uFFFD");
            EXPECT_EQ(rows[0]["connection_name"], "=1+1");
        }
    }
}

}  // namespace
}  // namespace mrv::app::test
