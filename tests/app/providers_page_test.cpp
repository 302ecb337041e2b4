// The providers page and the provider card in the real window against the dev site: what each
// choice of type and city asks for, the rows and their colours, the card, a theme switch, and
// replies of loads that were overtaken.

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/controllers/catalogue_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/pages/providers_page.h"
#include "app_site.h"
#include "page_probe.h"

namespace mrv::app::test {
namespace {

QStringList texts_of(const QWidget* root, const char* name) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name)) texts << label->text();
    return texts;
}

QStringList choices(const QComboBox* menu) {
    QStringList out;
    for (int i = 0; i < menu->count(); ++i) out << menu->itemText(i);
    return out;
}

// Picks `text` in the open list of the menu, as a user does.
void choose(QComboBox* menu, const QString& text) {
    const int index = menu->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    menu->showPopup();
    QAbstractItemView* list = menu->view();
    const QRect item = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

ProviderDialog* open_card(const MainWindow& app) {
    return shown_dialog<ProviderDialog>(app);
}

class ProvidersPageTest : public AppTest {
protected:
    // Shows the page and lets its first load (ranking and cities) arrive through `tap`.
    ProvidersPage& open_providers(DeliveryTap& tap) {
        app->show_page(Page::Providers);
        tap.next("providers");
        tap.next("cities");
        return *app->providers_page;
    }
    // What the site was asked for, as it read the query: the network type and the city.
    static std::pair<std::string, std::string> asked(const Delivery& ranking) {
        const Json& reply = DeliveryTap::value<ApiReply>(ranking).object;
        return {reply.value("type", ""), reply.value("city", "")};
    }
    using Asked = std::pair<std::string, std::string>;
};

TEST_F(ProvidersPageTest, TypeAndCityChoicesAskForTheirRanking) {
    start_app();
    DeliveryTap tap(*app);
    app->show_page(Page::Providers);
    ProvidersPage& page = *app->providers_page;
    EXPECT_EQ(label_texts(&page).last(), "Загрузка…");
    EXPECT_EQ(asked(tap.next("providers")), Asked("home", ""));
    const QStringList all_home = texts_of(&page, "name");
    EXPECT_EQ(all_home.size(), 8);
    EXPECT_TRUE(all_home.contains("ТТК"));
    tap.next("cities");
    const QStringList cities = choices(page.city_menu);
    ASSERT_EQ(cities.size(), 11);
    EXPECT_EQ(cities.mid(0, 3), QStringList({"Все города", "Москва", "Санкт-Петербург"}));

    choose(page.city_menu, "Санкт-Петербург");
    EXPECT_EQ(controller_of<CatalogueController>(*app).city(), "Санкт-Петербург");
    EXPECT_EQ(asked(tap.next("providers")), Asked("home", "Санкт-Петербург"));
    EXPECT_TRUE(texts_of(&page, "name").contains("Инфолинк"));
    EXPECT_FALSE(texts_of(&page, "name").contains("ТТК"));  // not in that city
    tap.next("cities");
    EXPECT_EQ(page.city_menu->currentText(), "Санкт-Петербург");

    choose(page.city_menu, "Все города");
    EXPECT_EQ(controller_of<CatalogueController>(*app).city(), "");
    EXPECT_EQ(asked(tap.next("providers")), Asked("home", ""));
    EXPECT_EQ(texts_of(&page, "name"), all_home);
    tap.next("cities");

    choose(page.city_menu, "Казань");
    tap.next("providers");
    QTest::mouseClick(page.seg_mobile, Qt::LeftButton);
    // The type starts again from all cities.
    EXPECT_EQ(page.city_menu->currentText(), "Все города");
    EXPECT_EQ(controller_of<CatalogueController>(*app).type(), "mobile");
    EXPECT_EQ(controller_of<CatalogueController>(*app).city(), "");
    EXPECT_TRUE(shown_in(page.seg_mobile, app->colors().accent.name()));
    EXPECT_FALSE(shown_in(page.seg_home, "background: " + app->colors().accent.name()));
    EXPECT_EQ(asked(tap.next("providers")), Asked("mobile", ""));
    EXPECT_EQ(texts_of(&page, "name"), QStringList({"МегаФон", "МТС", "Tele2", "Билайн", "Yota"}));
    tap.next("cities");
    EXPECT_EQ(choices(page.city_menu).size(), 11);
}

TEST_F(ProvidersPageTest, RowsShowRankSpeedAndDetailsAndOpenTheCardExceptByTheRank) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    const Json entries = Json::array({
        {{"id", 6},
         {"name", "Уфанет"},
         {"rating", 4.3},
         {"review_count", 388},
         {"measurement_count", 4858},
         {"avg_download", 99.5},
         {"avg_upload", 41.25},
         {"avg_ping", 7.5}},
        {{"id", 8},
         {"name", "Инфолинк"},
         {"rating", "4.4"},
         {"review_count", 97},
         {"avg_download", 98.5},
         {"avg_ping", 0}},
        {{"id", "3"}, {"name", "<b>Третий</b>"}, {"avg_download", 2.5}},
        {{"avg_download", "нет"}},
    });
    controller_of<CatalogueController>(*app).apply_providers(
        {200, {{"providers", entries}}}, controller_of<CatalogueController>(*app).load_ticket());
    EXPECT_EQ(texts_of(&page, "speed"),
              QStringList({"100\nМбит/с", "98\nМбит/с", "2\nМбит/с", "—\nМбит/с"}));
    EXPECT_EQ(texts_of(&page, "details"),
              QStringList({"★ 4.3 · 388 отзывов · 4858 замеров", "★ 4.4 · 97 отзывов · 0 замеров",
                           "★ 0 · 0 отзывов · 0 замеров", "★ 0 · 0 отзывов · 0 замеров"}));
    EXPECT_EQ(texts_of(&page, "name")[2], "<b>Третий</b>");  // the site's text, not markup
    const QList<QLabel*> ranks = page.findChildren<QLabel*>("rank");
    ASSERT_EQ(ranks.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ranks[i]->text(), QString::number(i + 1));
        EXPECT_TRUE(
            shown_in(ranks[i], i < 3 ? app->colors().warning.name() : app->colors().muted.name()))
            << i;
    }

    QTest::mouseClick(ranks[0], Qt::LeftButton);
    EXPECT_EQ(open_card(*app), nullptr);

    const int details = AppSite::instance().requests("GET /api/mobile/providers/detail -> 200");
    QTest::mouseClick(page.findChildren<QLabel*>("name")[0], Qt::LeftButton);
    ProviderDialog* card = open_card(*app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Уфанет");
    EXPECT_EQ(card->size(), QSize(400, 420));
    EXPECT_EQ(card->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(card->findChild<QLabel*>("rating")->text(), "Рейтинг 4.3 из 5 · отзывов 388");
    // One decimal for the speeds, none for the ping (7.5 to the even 8) and the count.
    EXPECT_EQ(texts_of(card, "figure"),
              QStringList({"99.5 Мбит/с", "41.2 Мбит/с", "8 мс", "4858"}));
    QStringList opened;
    const auto browser = MainWindow::browse;
    MainWindow::browse = [&](const std::string& url) { opened << QString::fromStdString(url); };
    QTest::mouseClick(find_button(card, "Открыть на сайте"), Qt::LeftButton);
    MainWindow::browse = browser;
    EXPECT_EQ(opened,
              QStringList{QString::fromStdString(AppSite::instance().base() + "/provider/?id=6")});
    // The site's detail is fetched and leaves the card as it is.
    ASSERT_TRUE(wait_for([&] {
        return AppSite::instance().requests("GET /api/mobile/providers/detail -> 200") > details;
    }));
    EXPECT_EQ(texts_of(card, "figure")[0], "99.5 Мбит/с");
    card->close();

    QTest::mouseClick(page.findChildren<QLabel*>("speed")[1], Qt::LeftButton);
    card = open_card(*app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Инфолинк");
    EXPECT_EQ(texts_of(card, "figure"), QStringList({"98.5 Мбит/с", "0.0 Мбит/с", "0 мс", "0"}));
    card->close();

    QTest::mouseClick(page.findChildren<QLabel*>("details")[3], Qt::LeftButton);
    card = open_card(*app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Оператор");
    EXPECT_EQ(card->page_path(), "/provider/?id=0");
    EXPECT_EQ(texts_of(card, "figure")[0], "—");
}

TEST_F(ProvidersPageTest, CardFiguresKeepSevenPixelsFromTheFiguresCardsEdges) {
    MainWindow& w = start_app();
    auto* card = new ProviderDialog(&w, {{"id", 6}, {"name", "Уфанет"}, {"avg_download", 99.5}});
    QCoreApplication::sendPostedEvents();
    const QWidget* figures = card->findChild<QWidget*>("figuresCard");
    ASSERT_NE(figures, nullptr);
    const QList<QLabel*> rows = figures->findChildren<QLabel*>("figure");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first()->mapTo(figures, QPoint(0, 0)).y(), 7);
    EXPECT_EQ(figures->height() - rows.last()->mapTo(figures, QPoint(0, rows.last()->height())).y(),
              7);
    // Between two rows each keeps its own 7.
    EXPECT_EQ(rows[1]->y() - (rows[0]->y() + rows[0]->height()), 14);
}

TEST_F(ProvidersPageTest, EmptyOrFailedRankingAndTheCityList) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    const int load = controller_of<CatalogueController>(*app).load_ticket();
    for (const Json& reply : {Json{{"providers", nullptr}}, Json{{"providers", Json::array()}}}) {
        controller_of<CatalogueController>(*app).apply_providers({200, reply}, load);
        EXPECT_EQ(label_texts(&page).last(), "Нет данных за выбранный период.");
    }
    controller_of<CatalogueController>(*app).apply_providers({0, {{"error", "нет связи"}}}, load);
    EXPECT_EQ(label_texts(&page).last(), "Нет данных за выбранный период.");

    controller_of<CatalogueController>(*app).apply_cities(
        Json::array({{{"name", "Москва"}}, {{"name", ""}}, Json::object()}), load);
    EXPECT_EQ(choices(page.city_menu), QStringList({"Все города", "Москва"}));
    EXPECT_EQ(page.city_menu->currentText(), "Все города");
}

TEST_F(ProvidersPageTest, OnlyTheLatestLoadIsDrawn) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    QTest::mouseClick(page.seg_mobile, Qt::LeftButton);
    QTest::mouseClick(page.seg_home, Qt::LeftButton);
    Delivery first = tap.hold("providers"), second = tap.hold("providers");
    if (asked(first).first == "home") std::swap(first, second);
    ASSERT_EQ(asked(first).first, "mobile");
    // The mobile ranking answers last, but the user has chosen home since.
    second.apply();
    first.apply();
    EXPECT_TRUE(texts_of(&page, "name").contains("Ростелеком"));
    EXPECT_FALSE(texts_of(&page, "name").contains("МегаФон"));
}

TEST_F(ProvidersPageTest, AThemeSwitchRestylesThePageAndKeepsItsChoiceAndRows) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    QTest::mouseClick(page.seg_mobile, Qt::LeftButton);
    tap.next("providers");
    tap.next("cities");
    choose(page.city_menu, "Казань");
    tap.next("providers");
    tap.next("cities");
    const QString first_row = texts_of(&page, "name").value(0);

    app->change_theme(Theme::Light);
    EXPECT_EQ(app->providers_page.data(), &page);
    EXPECT_EQ(page.city_menu->currentText(), "Казань");
    EXPECT_TRUE(
        shown_in(page.seg_mobile, "background: " + ui::Palette::shell(false).accent.name()));
    EXPECT_TRUE(shown_in(page.seg_home, "background: " + ui::Palette::shell(false).surface.name()));
    EXPECT_EQ(texts_of(&page, "name").size(), 5);
    EXPECT_EQ(texts_of(&page, "name").value(0), first_row);
    const auto rows = page.findChildren<QWidget*>("providerRow");
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front()->styleSheet().contains(ui::Palette::shell(false).surface.name()));
    EXPECT_FALSE(rows.front()->styleSheet().contains(ui::Palette::shell(true).surface.name()));
}

}  // namespace
}  // namespace mrv::app::test
