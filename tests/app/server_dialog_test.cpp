// The server picker over the window's catalogue, and its choice in the next test.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <utility>

#include <gtest/gtest.h>

#include "app/controllers/test_controller.h"
#include "app/dialogs/server_dialog.h"
#include "app/pages/test_page.h"
#include "app_site.h"
#include "page_probe.h"

namespace mrv::app::test {
namespace {

// The rows as the user reads them, marks and all.
QStringList row_texts(const ServerDialog& dialog) {
    QStringList texts;
    for (QPushButton* row : dialog.rows()) texts << row->text();
    return texts;
}

class ServerDialogTest : public AppTest {
protected:
    // The window with its real catalogue loaded, then `servers` put through the UI queue as the
    // loader puts it.
    MainWindow& app_with(std::vector<Server> servers) {
        MainWindow& w = start_app();
        EXPECT_TRUE(wait_for([&] { return !test_controller(w).servers().empty(); }));
        test_controller(w).apply_catalogue({std::move(servers), "нет серверов"});
        return w;
    }
    static QPushButton& pill(const MainWindow& w) {
        return *test_page(w).findChild<QPushButton*>("server_pill");
    }
    ServerDialog* open_picker(MainWindow& w) {
        QTest::qWait(0);  // a picker that closed itself is gone, as between two clicks of a user
        QTest::mouseClick(&pill(w), Qt::LeftButton);
        return shown_dialog<ServerDialog>(w);
    }
};

const std::vector<Server> CATALOGUE = {{.id = ServerId{"7"}, .name = "Москва · Ростелеком"},
                                       {.id = ServerId{R"("12")"}, .name = "Санкт-Петербург · МТС"},
                                       {.id = ServerId{"3"}, .name = "Berlin · Hetzner"}};

TEST_F(ServerDialogTest, SearchIgnoresCaseInEveryScriptAndSurroundingSpaces) {
    MainWindow& w = app_with(CATALOGUE);
    ServerDialog* dialog = open_picker(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Выбор сервера");
    EXPECT_EQ(dialog->size(), QSize(420, 540));
    struct Case {
        QString query;
        QStringList rows;
    };
    for (const Case& c : {
             Case{"",
                  {"★  Автоматический выбор", "    Москва · Ростелеком",
                   "    Санкт-Петербург · МТС", "    Berlin · Hetzner"}},
             Case{"  АВТО  ", {"★  Автоматический выбор"}},
             Case{"мтс", {"    Санкт-Петербург · МТС"}},
             Case{"BERLIN", {"    Berlin · Hetzner"}},
             Case{" · ",
                  {"    Москва · Ростелеком", "    Санкт-Петербург · МТС", "    Berlin · Hetzner"}},
             Case{"Новосибирск", {}},
         }) {
        SCOPED_TRACE(c.query.toStdString());
        dialog->query()->setText(c.query);
        EXPECT_EQ(row_texts(*dialog), c.rows);
        // A search that matches nothing says so instead of showing a blank list.
        const QLabel& none = part(*dialog, "no_match");
        EXPECT_EQ(none.isVisibleTo(dialog), c.rows.isEmpty());
        EXPECT_EQ(none.text(), "Ничего не найдено");
    }
    // The rows, the selected one's background among them, line up with the search field.
    dialog->query()->clear();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const auto span = [](const QWidget* widget) {
        const QPoint left = widget->mapToGlobal(QPoint(0, 0));
        return std::pair(left.x(), left.x() + widget->width());
    };
    EXPECT_EQ(span(dialog->rows().at(0)), span(dialog->query()));
}

TEST_F(ServerDialogTest, EmptyCatalogueOffersOnlyTheAutomaticChoice) {
    AppSite::instance().set_catalogue_outage(true);
    MainWindow& w = start_app();
    EXPECT_TRUE(wait_for([&] {
        return part(test_page(w), "servers_line").text().startsWith("Серверы недоступны: ");
    }));
    AppSite::instance().set_catalogue_outage(false);
    ServerDialog* dialog = open_picker(w);
    EXPECT_EQ(row_texts(*dialog), QStringList{"★  Автоматический выбор"});
}

TEST_F(ServerDialogTest, ChoiceMarksItsRowAndTheIdsCompareAsText) {
    MainWindow& w = app_with(CATALOGUE);
    open_picker(w)->rows().at(2)->click();  // "12", a text id
    EXPECT_TRUE(wait_for([&] { return dialog_of<ServerDialog>(w) == nullptr; }));
    ASSERT_TRUE(test_controller(w).selected().has_value());
    EXPECT_EQ(test_controller(w).selected()->name, "Санкт-Петербург · МТС");
    EXPECT_EQ(pill(w).text(), "Санкт-Петербург · МТС  ›");

    // The catalogue may come again with the id as a number: still the same server.
    std::vector<Server> reloaded = CATALOGUE;
    reloaded[1].id = ServerId{"12"};
    test_controller(w).apply_catalogue({reloaded, ""});
    ServerDialog* again = open_picker(w);
    EXPECT_EQ(row_texts(*again), QStringList({"    Автоматический выбор", "    Москва · Ростелеком",
                                              "★  Санкт-Петербург · МТС", "    Berlin · Hetzner"}));

    // Choosing the active row keeps the choice; the automatic choice clears it.
    again->rows().at(2)->click();
    EXPECT_EQ(test_controller(w).selected()->name, "Санкт-Петербург · МТС");
    open_picker(w)->rows().at(0)->click();
    EXPECT_FALSE(test_controller(w).selected().has_value());
    EXPECT_EQ(pill(w).text(), "Оптимальный сервер  ›");
}

TEST_F(ServerDialogTest, ClosingWithoutAChoiceChangesNothing) {
    MainWindow& w = app_with(CATALOGUE);
    open_picker(w)->rows().at(1)->click();
    ServerDialog* dialog = open_picker(w);
    EXPECT_EQ(open_picker(w), dialog) << "a second click raises the open picker";
    dialog->close();
    EXPECT_EQ(test_controller(w).selected()->id, ServerId{"7"});
    EXPECT_TRUE(open_picker(w)->isVisible()) << "the pill opens the picker again";
}

TEST_F(ServerDialogTest, ChoiceDuringATestAppliesToTheNextOne) {
    write_settings({{"test_seconds", 1}, {"threads", 2}});
    MainWindow& w = start_app();
    TestController& tests = test_controller(w);
    ASSERT_TRUE(wait_for([&] { return !tests.servers().empty(); }));
    // The site's server and a second entry for the same test server under another id.
    std::vector<Server> servers = tests.servers();
    Server second = servers[0];
    second.id = ServerId{"9001"};
    second.name = "Резервный узел";
    servers.push_back(second);
    const Json first_id = Json::parse(servers[0].id.json);
    tests.apply_catalogue({std::move(servers), ""});

    // The results as the page hands them to the shell.
    std::vector<ResultRecord> results;
    QObject::connect(
        &test_page(w), &TestPage::result_ready,
        [&](const ResultRecord& result, const SavedMeasurement&) { results.push_back(result); });
    open_picker(w)->rows().at(1)->click();
    tests.start();
    ASSERT_TRUE(tests.running());
    open_picker(w)->rows().at(2)->click();
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 40000));
    ASSERT_TRUE(wait_for([&] { return results.size() == 1; }, 5000));
    EXPECT_EQ(Json::parse(results[0].server_id.json), first_id);

    for (QDialog* dialog : w.findChildren<QDialog*>()) dialog->close();
    if (ResultDialog* dialog = result_dialog(w)) dialog->close();
    tests.start();
    ASSERT_TRUE(wait_for([&] { return !tests.running(); }, 40000));
    ASSERT_TRUE(wait_for([&] { return results.size() == 2; }, 5000));
    EXPECT_EQ(Json::parse(results[1].server_id.json), 9001);
    EXPECT_EQ(results[1].server, "Резервный узел");
}

// A server picked by hand is chosen again after a restart while the catalogue lists it; "Авто"
// goes back to the fastest; a kept server the catalogue no longer lists gives way to the automatic
// choice, and the status line says so.
TEST_F(ServerDialogTest, AServerPickedByHandIsKeptAcrossRestarts) {
    MainWindow& first = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(first).servers().empty(); }));
    const Server picked = test_controller(first).servers().back();
    ServerDialog* dialog = open_picker(first);
    ASSERT_NE(dialog, nullptr);
    QPushButton* row = find_button(dialog, "    " + QString::fromStdString(picked.name));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(config->get("server_mode"), "manual");

    app.reset();
    MainWindow& again = start_app();
    ASSERT_TRUE(wait_for([&] { return test_controller(again).selected().has_value(); }));
    EXPECT_EQ(test_controller(again).selected()->name, picked.name);
    EXPECT_EQ(pill(again).text(), server_pill_text(picked.name));

    dialog = open_picker(again);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(find_button(dialog, "    Автоматический выбор"), Qt::LeftButton);
    EXPECT_EQ(config->get("server_mode"), "auto");
    app.reset();
    MainWindow& automatic = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(automatic).servers().empty(); }));
    EXPECT_FALSE(test_controller(automatic).selected().has_value());
    EXPECT_EQ(text_of(&automatic, "status"), "Анонимный режим · ключи не нужны");

    app.reset();
    write_settings({{"server_mode", "manual"}, {"server_id", "no-such-server"}});
    MainWindow& gone = start_app();
    ASSERT_TRUE(wait_for([&] { return !test_controller(gone).servers().empty(); }));
    EXPECT_FALSE(test_controller(gone).selected().has_value());
    EXPECT_EQ(pill(gone).text(), server_pill_text(std::nullopt));
    EXPECT_EQ(text_of(&gone, "status"), "Выбранный ранее сервер недоступен · выбран оптимальный");
}

}  // namespace
}  // namespace mrv::app::test
