// The result dialog over the real main window, offscreen. The site's address points at a closed
// loopback port, so the window's own start-up requests fail at once and nothing leaves the
// machine; addresses the dialog opens are caught instead of reaching a browser.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dialogs/result_dialog.h"
#include "app/main_window.h"
#include "common/test_env.h"
#include "page_probe.h"
#include "site/share.h"
#include "ui/shell_theme.h"
#include "ui/toast.h"

namespace mrv::app {
namespace {

// Reaches the window through MIRAVEL_SITE_URL in the fixture and is the start of the links
// expected below.
const std::string SITE = "https://127.0.0.1:9";
// The figures are picked for their rounding: 93.44 shows as 93.4, the ping 12.3 as 12, and the
// jitter 1.25, an exact tie, as the even 1.2.
const ResultRecord RESULT{
    .dl = 93.44, .ul = 41.0, .ping = 12.3, .jitter = 1.25, .server = "Москва"};
// The site's reply to a saved measurement. Its id makes the link end in /result/57, and its
// provider and city replace the place the dialog would otherwise work out.
const Json SAVED = {{"measurement_id", 57},
                    {"provider", "Ростелеком"},
                    {"city", "Казань"},
                    {"assessment", {{"text", "Быстрее, чем у 80% пользователей"}}}};
// The share text for RESULT together with SAVED. The place line comes from the reply, so the
// server's city does not appear in it.
const std::string EXAMPLE_TEXT =
    "\U0001F680 Miravel\n"
    "\n"
    "\u2B07\uFE0F 93.4 Мбит/с · \u2B06\uFE0F 41.0 Мбит/с\n"
    "\U0001F4F6 PING 12 мс · JITTER 1.2 мс\n"
    "\U0001F3E0 Ростелеком · Казань\n"
    "\n"
    "Проверить результат:\n"
    "https://127.0.0.1:9/result/57";

QStringList label_texts(const QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// A missing label reads as "(none)", so the tables below can expect absence in the same way as a
// text.
QString label_text(const QWidget* dialog, const char* name) {
    const auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QString("(none)");
}

QPushButton* button(const QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    // Puts the missing text in the test's output before the null goes back to the caller.
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Opens result dialogs over a window of its own for each test. The environment is set by the
// members below, which are constructed before SetUp runs, so the window already finds the test's
// data folder and site address when it is created.
class ResultDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<MainWindow>(AppServices::standard());
        // With this city, and "Москва" as the server, a dialog without a saved reply shows "Москва
        // · Самара".
        test::test_controller(*app).apply_location(Geo{.city = "Самара"});
        // The opener is static and the lambda holds this fixture, so TearDown has to put the
        // former one back before the fixture goes away.
        ResultDialog::opener = [this](const std::string& url) { opened.push_back(url); };
    }
    void TearDown() override {
        ResultDialog::opener = browser;
        app.reset();
    }

    ResultDialog* open(const Json& saved) { return open(RESULT, saved); }
    ResultDialog* open(const ResultRecord& result, const Json& saved) {
        return test::show_result(*app, result, saved.get<SavedMeasurement>());
    }

    // The order of these members matters: data_env takes its path from data_dir, and since members
    // are destroyed in reverse, the variable is restored before the folder goes.
    mrv::test::TempDir data_dir;
    mrv::test::ScopedEnv data_env{"LOCALAPPDATA", data_dir.path().string()};
    mrv::test::ScopedEnv site_env{"MIRAVEL_SITE_URL", SITE};
    // Copied while the fixture is constructed, so it still holds the opener from before SetUp
    // replaced it.
    const ResultDialog::Opener browser = ResultDialog::opener;
    std::unique_ptr<MainWindow> app;
    std::vector<std::string> opened;
};

TEST_F(ResultDialogTest, OpensModalOverTheWindowWithTheFigures) {
    ResultDialog* dialog = open(Json::object());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), app.get());
    // Shown as the active modal widget while the test keeps running, so open returns without
    // waiting for the dialog to close.
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    // As tall as its content: no stretch of empty space at the end.
    EXPECT_EQ(dialog->width(), 440);
    EXPECT_LE(test::empty_space_below(dialog), 30);
    EXPECT_EQ(dialog->windowTitle(), "Результат");
    const QStringList texts = label_texts(dialog);
    // The main figure and its unit are separate labels, hence the space at the start of the unit.
    for (const char* expected : {"РЕЗУЛЬТАТ", "93.4", " Мбит/с ↓", "↑ 41.0 Мбит/с", "ping 12 мс",
                                 "jitter 1.2 мс", "ПОДЕЛИТЬСЯ"})
        EXPECT_TRUE(texts.contains(expected)) << expected;
}

// Multi-gigabit figures read as the gauge reads them, while the share text keeps its megabits.
TEST_F(ResultDialogTest, GigabitFiguresShowInTheGaugesUnits) {
    ResultRecord result = RESULT;
    // 13135.7 Мбит/с is 13.1357 Гбит/с and shows as 13.14; 12310.2 becomes 12.31.
    result.dl = 13135.7;
    result.ul = 12310.2;
    ResultDialog* dialog = open(result, SAVED);
    const QStringList texts = label_texts(dialog);
    for (const char* expected : {"13.14", " Гбит/с ↓", "↑ 12.31 Гбит/с"})
        EXPECT_TRUE(texts.contains(expected)) << expected;
    EXPECT_TRUE(QString::fromStdString(dialog->result_text())
                    .contains("\u2B07\uFE0F 13135.7 Мбит/с · \u2B06\uFE0F 12310.2 Мбит/с"));
}

// The latency while the line was loaded stands under the figures; a direction with too few
// probes shows a dash.
TEST_F(ResultDialogTest, LatencyUnderLoadRowShowsBothDirections) {
    struct Case {
        LoadedLatency download, upload;
        const char* shown;
    };
    // The middle value of the three is the one shown: 48.4 gives 48, while the small 8.25 keeps
    // one decimal and, being a tie, goes to 8.2. A direction without that value gets a dash,
    // whether it had 9 probes or none.
    for (const Case& c : {
             Case{{28, 48.4, 61.2}, {27, 62.0, 70.0}, "под нагрузкой ↓ 48 · ↑ 62 мс"},
             Case{{28, 8.25, 9.0}, {9, std::nullopt, std::nullopt}, "под нагрузкой ↓ 8.2 · ↑ — мс"},
             Case{{}, {}, "под нагрузкой ↓ — · ↑ — мс"},
         }) {
        SCOPED_TRACE(c.shown);
        ResultRecord result = RESULT;
        result.loaded_download = c.download;
        result.loaded_upload = c.upload;
        ResultDialog* dialog = open(result, SAVED);
        EXPECT_EQ(label_text(dialog, "loaded_latency"), c.shown);
    }
}

// A run that told everything: the interface, the data it used, its responsiveness under load,
// the retransmissions and two findings of what limited it.
ResultRecord told_everything() {
    ResultRecord result = RESULT;
    result.connection = ConnectionInfo{
        .name = "eth0", .kind = InterfaceKind::Ethernet, .link_mbps = 1000, .local_address = "::1"};
    result.data_used = {.download_bytes = 1'000'000'000, .upload_bytes = 210'000'000};
    result.responsiveness_download = {.probes = 30, .rpm = 850.0, .confidence = Confidence::High};
    result.responsiveness_upload = {.probes = 30, .rpm = 910.0, .confidence = Confidence::High};
    result.tcp_upload = {.samples = 40, .retransmitted_percent = 0.42};
    result.limits = {
        {LimitCode::ClientCpu, "Скорость ограничена этим компьютером: процессор загружен на 97 %"},
        {LimitCode::StillRising,
         "Скорость ещё росла к концу замера: линия не успела заполниться, более "
         "длинный тест покажет точнее"}};
    return result;
}

// The run's own lines stand muted under the server, each only where the run knew it; what
// limited the figures stands under them. The dialog grows with them.
TEST_F(ResultDialogTest, RunLinesShowWhatTheRunKnew) {
    ResultRecord wifi = RESULT;
    wifi.connection = ConnectionInfo{.name = "wlan0", .kind = InterfaceKind::Wifi};
    // Both directions are added: 845,000,000 and 200,000 bytes make 845.20 МБ.
    wifi.data_used = {.download_bytes = 845'000'000, .upload_bytes = 200'000};
    // The download side is left unset, so the line has to come from the upload's 150 RPM alone.
    wifi.responsiveness_upload = {.probes = 30, .rpm = 150.0, .confidence = Confidence::Low};
    const struct {
        const char* label;
        ResultRecord result;
        const char *connection, *data_used, *responsiveness, *retransmitted;
        QStringList limits;
    } cases[] = {
        {"everything",
         told_everything(),
         "Ethernet eth0 · 1 Гбит/с",
         "Израсходовано: 1.21 ГБ",
         "Отзывчивость: 850 RPM · высокая",
         "повторные передачи 0.4 %",
         {"Скорость ограничена этим компьютером: процессор загружен на 97 %",
          "Скорость ещё росла к концу замера: линия не успела заполниться, более длинный тест "
          "покажет точнее"}},
        {"wi-fi without its speed",
         wifi,
         "Wi-Fi wlan0",
         "Израсходовано: 845.20 МБ",
         "Отзывчивость: 150 RPM · низкая — видеозвонки будут подтормаживать",
         "(none)",
         {}},
        {"nothing beyond the figures", RESULT, "(none)", "(none)", "(none)", "(none)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResultDialog* dialog = open(c.result, SAVED);
        EXPECT_EQ(label_text(dialog, "connection"), c.connection);
        EXPECT_EQ(label_text(dialog, "data_used"), c.data_used);
        EXPECT_EQ(label_text(dialog, "responsiveness"), c.responsiveness);
        EXPECT_EQ(label_text(dialog, "retransmitted"), c.retransmitted);
        QStringList limits;
        std::vector<QLabel*> limit_labels;
        // The labels are kept beside their texts because their positions are compared further
        // down.
        for (QLabel* label : dialog->findChildren<QLabel*>("limit")) {
            limits << label->text();
            limit_labels.push_back(label);
        }
        EXPECT_EQ(limits, c.limits);
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->objectName() == "limit" || label->objectName() == "connection") {
                EXPECT_TRUE(test::shown_in(label, app->colors().muted.name()))
                    << label->text().toStdString();
            }
        }

        // The geometry is settled only once the queued layout events have been delivered.
        QCoreApplication::sendPostedEvents();
        // Maps to the dialog's coordinates, so labels with different parents can be compared. A
        // missing label gives -1, above any real position.
        const auto top = [dialog](const char* name) {
            const QLabel* label = dialog->findChild<QLabel*>(name);
            return label ? label->mapTo(dialog, QPoint(0, 0)).y() : -1;
        };
        // From top to bottom the order is the latency under load, the limits, the place and then
        // the connection line.
        if (!limit_labels.empty()) {
            EXPECT_GT(limit_labels.front()->mapTo(dialog, QPoint(0, 0)).y(), top("loaded_latency"));
            EXPECT_LT(limit_labels.back()->mapTo(dialog, QPoint(0, 0)).y(), top("place"));
        }
        if (c.result.connection) {
            EXPECT_GT(top("connection"), top("place"));
        }
        EXPECT_EQ(dialog->width(), 440);
        EXPECT_LE(test::empty_space_below(dialog), 30);
        // The last button still stands clear of the dialog's foot, and no line is cut.
        EXPECT_LE(button(dialog, "Новый тест")->geometry().bottom(), dialog->height() - 20);
        test::expect_whole_lines(dialog, c.label);
        // Closed before the next case opens, so that modal dialogs do not pile up over the window.
        dialog->close();
    }
}

TEST_F(ResultDialogTest, ScreenshotsWithEveryRunLineInBothThemes) {
    // The scale goes into the file name, so runs at different scales keep separate pictures. An
    // unset factor counts as 1, as in result-dialog-dark-x1.
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    for (const bool dark : {true, false}) {
        // Set before the dialog opens, so that it is built in the theme it is pictured in.
        ui::shell_theme().set_dark(dark);
        ResultDialog* dialog = open(told_everything(), SAVED);
        test::save_screenshot(dialog, QString("result-dialog-%1-x%2")
                                          .arg(dark ? "dark" : "light")
                                          .arg(factor.isEmpty() ? "1" : factor));
        dialog->close();
    }
}

// Without a place in the reply the card joins the server's city and the located one. An empty
// assessment text gives no label at all, and without an id the link is the site's own address.
TEST_F(ResultDialogTest, CardShowsWhatWasKnownWhenItOpened) {
    const struct {
        const char* name;
        Json saved;
        const char* place;
        const char* assessment;
        std::string url;
    } cases[] = {
        {"reply before opening", SAVED, "Ростелеком · Казань", "Быстрее, чем у 80% пользователей",
         SITE + "/result/57"},
        {"no reply yet", Json::object(), "Москва · Самара", "(none)", SITE},
        {"reply without id or place",
         {{"assessment", {{"text", ""}}}},
         "Москва · Самара",
         "(none)",
         SITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultDialog* dialog = open(c.saved);
        EXPECT_EQ(label_text(dialog, "place"), c.place);
        EXPECT_EQ(label_text(dialog, "assessment"), c.assessment);
        EXPECT_EQ(dialog->windowTitle(), "Результат");
        EXPECT_EQ(dialog->page_url(), c.url);
        // The share text ends with the same link that page_url gives, so the two cannot drift
        // apart.
        EXPECT_TRUE(dialog->result_text().ends_with("\n\nПроверить результат:\n" + c.url));
    }
}

TEST_F(ResultDialogTest, LateReplyChangesLinkAndTextButNotTheCard) {
    ResultDialog* dialog = open(Json::object());
    // An empty object, null and an array all convert to a reply with nothing in it, which must
    // leave the title and the link as they were.
    for (const Json& nothing : {Json::object(), Json(nullptr), Json::array()}) {
        dialog->apply_saved(nothing.get<SavedMeasurement>());
        EXPECT_EQ(dialog->windowTitle(), "Результат");
        EXPECT_EQ(dialog->page_url(), SITE);
    }

    dialog->apply_saved(SAVED.get<SavedMeasurement>());
    // The longer title marks a reply that came after opening. A dialog opened with its reply
    // already there keeps the plain one.
    EXPECT_EQ(dialog->windowTitle(), "Результат · Miravel");
    EXPECT_EQ(dialog->saved(), SAVED.get<SavedMeasurement>());
    EXPECT_EQ(dialog->page_url(), SITE + "/result/57");
    EXPECT_EQ(dialog->result_text(), EXAMPLE_TEXT);
    // The card keeps the place it opened with and gains no assessment, although the share text
    // above already names the new provider and city.
    EXPECT_EQ(label_text(dialog, "place"), "Москва · Самара");
    EXPECT_EQ(label_text(dialog, "assessment"), "(none)");
}

TEST_F(ResultDialogTest, CopyPutsTheShareTextOnTheClipboardAndSaysSo) {
    ResultDialog* dialog = open(SAVED);
    // Other text goes in first, so the check cannot pass on something an earlier test left in the
    // clipboard.
    QGuiApplication::clipboard()->setText("something else");
    button(dialog, "Копировать")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), EXAMPLE_TEXT);
    // The search goes through the whole tree under the window, so it also finds a toast whose
    // parent is the dialog.
    const auto toasts = app->findChildren<ui::Toast*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->title(), "Скопировано");
    EXPECT_EQ(toasts[0]->message(), "Текст результата в буфере обмена.");
    // Said over the dialog the user is looking at, not over the window behind it.
    EXPECT_EQ(toasts[0]->parentWidget(), dialog);
    EXPECT_TRUE(dialog->geometry().contains(toasts[0]->geometry()));
}

TEST_F(ResultDialogTest, ButtonsOpenTheResultPageAndTheSharePages) {
    ResultDialog* dialog = open(SAVED);
    for (const char* text : {"Открыть на сайте", "ВКонтакте", "Telegram", "MAX"})
        button(dialog, text)->click();
    const std::string url = SITE + "/result/57";
    // The order of the clicks is the order of the addresses. The expected ones come from
    // share_address itself, so this checks which service and text a button passes on, not how the
    // address is built.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          url,
                          share_address(Service::VK, url, EXAMPLE_TEXT),
                          share_address(Service::Telegram, url, EXAMPLE_TEXT),
                          share_address(Service::Max, url, EXAMPLE_TEXT),
                      }));
}

TEST_F(ResultDialogTest, ShareButtonsFormTwoEqualColumns) {
    ResultDialog* dialog = open(SAVED);
    const QRect vk = button(dialog, "ВКонтакте")->geometry();
    const QRect tg = button(dialog, "Telegram")->geometry();
    const QRect max = button(dialog, "MAX")->geometry();
    const QRect copy = button(dialog, "Копировать")->geometry();
    EXPECT_EQ(vk.top(), tg.top());
    EXPECT_EQ(max.top(), copy.top());
    // QRect's bottom() and right() are the last pixel inside, so 1 is added to reach the edge. The
    // gap of 6 is the 3 around one button plus the 3 around its neighbour.
    EXPECT_EQ(max.top(), vk.bottom() + 1 + 6);
    EXPECT_EQ(vk.left(), max.left());
    EXPECT_EQ(tg.left(), copy.left());
    EXPECT_EQ(tg.left(), vk.right() + 1 + 6);
    for (const QRect& r : {tg, max, copy}) EXPECT_EQ(r.size(), vk.size());
    EXPECT_EQ(vk.height(), 34);
    // Stretched across the dialog: 22 to each edge plus the 3 around every button.
    EXPECT_EQ(vk.left(), 22 + 3);
    // 440 - 22 - 3 is 415, the first pixel past the button, so right() is 414. With the left edge
    // at 25 and a gap of 6, either column is 192 wide.
    EXPECT_EQ(tg.right(), 440 - 22 - 3 - 1);
}

TEST_F(ResultDialogTest, NewTestClosesTheDialogAndStartsATest) {
    // Starts away from the test page, so that the later check of the current page shows the button
    // moved there.
    app->show_page(Page::History);
    // A QPointer turns null when its object is deleted, which lets the last line see the deletion
    // without touching freed memory.
    QPointer<ResultDialog> dialog = open(SAVED);
    button(dialog, "Новый тест")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(app->current_page(), Page::Test);
    // The catalogue has not loaded, so the started test asks the user to wait.
    const auto toasts = app->findChildren<ui::Toast*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->title(), "Серверы загружаются");
    // No event loop runs here, so the deferred deletion of the closed dialog has to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace
}  // namespace mrv::app
