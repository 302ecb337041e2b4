// The providers page and the provider card in the real window against the dev site: what each
// choice of type and city asks for, the rows and their colours, the card, a theme switch, and
// replies of loads that were overtaken.

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/controllers/catalogue_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "app/pages/providers_page.h"
#include "app_site.h"
#include "page_probe.h"

namespace mrv::app::test {
namespace {

// Rows are compared and clicked by index in these tests, so they lean on findChildren listing the
// labels in the order their rows were added to the page.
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
    // findText gives -1 for a missing entry. The ASSERT then leaves this helper alone, and the
    // calling test goes on with the menu unchanged.
    const int index = menu->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // The popup has to be open first: the list gets its real size and position there, and
    // visualRect below depends on both.
    menu->showPopup();
    QAbstractItemView* list = menu->view();
    const QRect item = list->visualRect(list->model()->index(index, 0));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself. A real click also raises the signals of a user's choice, some of which
    // setCurrentIndex would not emit.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

// The provider card on screen, if one is.
ProviderDialog* open_card(const MainWindow& app) {
    // A closed card can still be a child of the window until it is deleted, hence the visibility
    // check.
    for (ProviderDialog* card : app.findChildren<ProviderDialog*>())
        if (card->isVisible()) return card;
    return nullptr;
}

QComboBox* city_menu(const ProvidersPage& page) {
    return page.findChild<QComboBox*>("cityMenu");
}

QPushButton* segment(const ProvidersPage& page, const char* name) {
    return page.findChild<QPushButton*>(name);
}

// Each test calls start_app() first and then puts a DeliveryTap on the window. The tap lets
// replies through one at a time by name, so a test can look at the page before and after a given
// reply.
class ProvidersPageTest : public AppTest {
protected:
    void TearDown() override {
        // The dev site is one instance shared by the tests, so a reply set for these routes would
        // otherwise reach the next test too.
        for (const char* route : {"top", "cities"}) AppSite::instance().clear_provider_reply(route);
        AppTest::TearDown();
    }

    // Dereferenced without a null check, so start_app() must have built the window before this or
    // catalogue() is used.
    ProvidersPage& page() const { return *app->findChild<ProvidersPage*>(); }
    const CatalogueController& catalogue() const { return *app->findChild<CatalogueController*>(); }
    // Shows the page and lets its first load (ranking and cities) arrive through `tap`.
    ProvidersPage& open_providers(DeliveryTap& tap) {
        // Showing the page is what starts the load. Both replies are taken here, so a later
        // tap.next cannot pick up a leftover of this one.
        app->show_page(Page::Providers);
        tap.next("providers");
        tap.next("cities");
        return page();
    }
    // The page loads again for its home type, and the ranking of that load arrives.
    void reload_home(DeliveryTap& tap) {
        // Takes the ranking alone. A test that also needs the city list of this load calls
        // tap.next("cities") itself.
        QTest::mouseClick(segment(page(), "homeSegment"), Qt::LeftButton);
        tap.next("providers");
    }
    // What the site was asked for, as it read the query: the network type and the city.
    static std::pair<std::string, std::string> asked(const Delivery& ranking) {
        // std::get throws when the outcome holds something other than a ranking, so asked() suits
        // successful loads and not the error replies.
        const auto& reply =
            std::get<ProviderRanking>(DeliveryTap::value<Outcome<ProviderRanking>>(ranking));
        // A reply without a network type reads as "", so a comparison fails with a visible value
        // instead of reading an empty optional.
        return {reply.network ? network_name(*reply.network) : "", reply.city};
    }
    using Asked = std::pair<std::string, std::string>;
};

// Walks one page through home in all cities, one city, all cities again, and then mobile after a
// city was chosen. The steps build on each other, so their order matters.
TEST_F(ProvidersPageTest, TypeAndCityChoicesAskForTheirRanking) {
    start_app();
    DeliveryTap tap(*app);
    app->show_page(Page::Providers);
    ProvidersPage& page = this->page();
    // Read before the first tap.next, while no ranking has been drawn yet.
    EXPECT_EQ(label_texts(&page).last(), "Загрузка…");
    // tap.next also delivers the reply to the page, so the names read below belong to this very
    // ranking.
    EXPECT_EQ(asked(tap.next("providers")), Asked("home", ""));
    const QStringList all_home = texts_of(&page, "name");
    EXPECT_EQ(all_home.size(), 8);
    EXPECT_TRUE(all_home.contains("ТТК"));
    tap.next("cities");
    const QStringList cities = choices(city_menu(page));
    // Eleven entries are the "Все города" choice plus ten cities from the site.
    ASSERT_EQ(cities.size(), 11);
    EXPECT_EQ(cities.mid(0, 3), QStringList({"Все города", "Москва", "Санкт-Петербург"}));

    choose(city_menu(page), "Санкт-Петербург");
    // The controller holds the new city as soon as it is picked, before the reply to the new load
    // is taken.
    EXPECT_EQ(catalogue().city(), "Санкт-Петербург");
    EXPECT_EQ(asked(tap.next("providers")), Asked("home", "Санкт-Петербург"));
    EXPECT_TRUE(texts_of(&page, "name").contains("Инфолинк"));
    EXPECT_FALSE(texts_of(&page, "name").contains("ТТК"));  // not in that city
    tap.next("cities");
    // The city list has arrived once more by now, and refilling the menu must not throw the choice
    // back to the first entry.
    EXPECT_EQ(city_menu(page)->currentText(), "Санкт-Петербург");

    choose(city_menu(page), "Все города");
    // The first entry is a label and not a city name: it reaches the controller, and then the
    // site, as an empty string.
    EXPECT_EQ(catalogue().city(), "");
    EXPECT_EQ(asked(tap.next("providers")), Asked("home", ""));
    EXPECT_EQ(texts_of(&page, "name"), all_home);
    tap.next("cities");

    choose(city_menu(page), "Казань");
    tap.next("providers");
    QTest::mouseClick(segment(page, "mobileSegment"), Qt::LeftButton);
    // The type starts again from all cities.
    EXPECT_EQ(city_menu(page)->currentText(), "Все города");
    EXPECT_EQ(catalogue().network(), ProviderNetwork::Mobile);
    EXPECT_EQ(catalogue().city(), "");
    EXPECT_TRUE(shown_in(segment(page, "mobileSegment"), app->colors().accent.name()));
    // Looks for the accent as a background only, so the unselected segment may still use that
    // colour elsewhere in its style.
    EXPECT_FALSE(
        shown_in(segment(page, "homeSegment"), "background: " + app->colors().accent.name()));
    // The two types take equal halves, each word clear of its edges.
    EXPECT_EQ(segment(page, "homeSegment")->width(), segment(page, "mobileSegment")->width());
    for (const char* name : {"homeSegment", "mobileSegment"}) {
        const QPushButton* type = segment(page, name);
        // With centred text, 24 pixels beyond its measured width leave 12 on either side.
        EXPECT_GE(type->width(), QFontMetrics(type->font()).horizontalAdvance(type->text()) + 24)
            << name;
    }
    // Taken only now, so the checks above prove that the segments, the menu and the controller
    // change on the click itself, without waiting for the site.
    EXPECT_EQ(asked(tap.next("providers")), Asked("mobile", ""));
    EXPECT_EQ(texts_of(&page, "name"), QStringList({"МегаФон", "МТС", "Tele2", "Билайн", "Yota"}));
    tap.next("cities");
    EXPECT_EQ(choices(city_menu(page)).size(), 11);
}

TEST_F(ProvidersPageTest, RowsShowRankSpeedAndDetailsAndOpenTheCardExceptByTheRank) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    // The rows lose fields step by step. The first is complete, the second has its rating as a
    // string and lacks two figures, the third has a string id and markup in its name, and the last
    // has neither id nor name and a speed that is not a number.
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
    AppSite::instance().set_provider_reply("top", 200, {{"providers", entries}});
    reload_home(tap);
    // The speed "нет" cannot be read as a number and becomes a dash, while the missing counts and
    // ratings below become 0.
    EXPECT_EQ(texts_of(&page, "speed"),
              QStringList({"99.5\nМбит/с", "98.5\nМбит/с", "2.5\nМбит/с", "—\nМбит/с"}));
    EXPECT_EQ(texts_of(&page, "details"),
              QStringList({"★ 4.3 · 388 отзывов · 4858 замеров", "★ 4.4 · 97 отзывов · 0 замеров",
                           "★ 0 · 0 отзывов · 0 замеров", "★ 0 · 0 отзывов · 0 замеров"}));
    EXPECT_EQ(texts_of(&page, "name")[2], "<b>Третий</b>");  // the site's text, not markup
    const QList<QLabel*> ranks = page.findChildren<QLabel*>("rank");
    ASSERT_EQ(ranks.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ranks[i]->text(), QString::number(i + 1));
        // Ranks 1 to 3 take the warning colour, and the fourth (i = 3) is the first muted one.
        EXPECT_TRUE(shown_in(
            ranks[i], i < 3 ? app->colors().warning_text.name() : app->colors().muted.name()))
            << i;
    }

    QTest::mouseClick(ranks[0], Qt::LeftButton);
    EXPECT_EQ(open_card(*app), nullptr);

    // Counted before the click, because the site is shared and may already have served details to
    // other tests. The wait below looks for growth, not for a fixed number.
    const int details = AppSite::instance().requests("GET /api/mobile/providers/detail -> 200");
    QTest::mouseClick(page.findChildren<QLabel*>("name")[0], Qt::LeftButton);
    ProviderDialog* card = open_card(*app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Уфанет");
    // As tall as its content: no stretch of empty space at the end.
    EXPECT_EQ(card->width(), 400);
    EXPECT_LE(empty_space_below(card), 30);
    EXPECT_EQ(card->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(card->findChild<QLabel*>("rating")->text(), "Рейтинг 4.3 из 5 · отзывов 388");
    // One decimal for the speeds, none for the ping (7.5 to the even 8) and the count.
    EXPECT_EQ(texts_of(card, "figure"),
              QStringList({"99.5 Мбит/с", "41.2 Мбит/с", "8 мс", "4858"}));
    // The address ends up in answers.opened, built from the site's base and the id of the row that
    // was clicked.
    QTest::mouseClick(find_button(card, "Открыть на сайте"), Qt::LeftButton);
    EXPECT_EQ(answers.opened,
              std::vector<std::string>{AppSite::instance().base() + "/provider/?id=6"});
    // The site's detail is fetched and leaves the card as it is.
    ASSERT_TRUE(wait_for([&] {
        return AppSite::instance().requests("GET /api/mobile/providers/detail -> 200") > details;
    }));
    EXPECT_EQ(texts_of(card, "figure")[0], "99.5 Мбит/с");
    card->close();

    // This row came without avg_upload and measurement_count, and its ping is 0. The card shows
    // zeros for them, not dashes.
    QTest::mouseClick(page.findChildren<QLabel*>("speed")[1], Qt::LeftButton);
    card = open_card(*app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Инфолинк");
    EXPECT_EQ(texts_of(card, "figure"), QStringList({"98.5 Мбит/с", "0.0 Мбит/с", "0 мс", "0"}));
    card->close();

    // Without a name the title falls back to "Оператор", and without an id the link uses 0. An
    // unreadable speed is a bare dash here, with no unit after it.
    QTest::mouseClick(page.findChildren<QLabel*>("details")[3], Qt::LeftButton);
    card = open_card(*app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->windowTitle(), "Оператор");
    EXPECT_EQ(card->page_path(), "/provider/?id=0");
    EXPECT_EQ(texts_of(card, "figure")[0], "—");
}

TEST_F(ProvidersPageTest, CardFiguresKeepSevenPixelsFromTheFiguresCardsEdges) {
    MainWindow& w = start_app();
    // The window is the parent and so deletes the card; the test must not.
    auto* card = new ProviderDialog(&w, {.id = 6, .name = "Уфанет", .avg_download = 99.5});
    // Delivers layout requests that are still queued, so that the positions measured below are
    // settled ones.
    QCoreApplication::sendPostedEvents();
    const QWidget* figures = card->findChild<QWidget*>("figuresCard");
    ASSERT_NE(figures, nullptr);
    const QList<QLabel*> rows = figures->findChildren<QLabel*>("figure");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.first()->mapTo(figures, QPoint(0, 0)).y(), 7);
    // The label's lower edge is mapped into the frame's coordinates and taken from the frame's
    // height, which leaves the gap at the bottom.
    EXPECT_EQ(figures->height() - rows.last()->mapTo(figures, QPoint(0, rows.last()->height())).y(),
              7);
    // Between two rows each keeps its own 7.
    EXPECT_EQ(rows[1]->y() - (rows[0]->y() + rows[0]->height()), 14);
}

TEST_F(ProvidersPageTest, EmptyOrFailedRankingAndTheCityList) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    AppSite& site = AppSite::instance();
    // A null list and an empty one must both read as a ranking without rows.
    for (const Json& reply : {Json{{"providers", nullptr}}, Json{{"providers", Json::array()}}}) {
        site.set_provider_reply("top", 200, reply);
        reload_home(tap);
        EXPECT_EQ(label_texts(&page).last(), "Нет данных за выбранный период.");
    }
    // A failed request ends in the same text as an empty ranking, with nothing of the site's error
    // on the page.
    site.set_provider_reply("top", 503, {{"error", "нет связи"}});
    reload_home(tap);
    EXPECT_EQ(label_texts(&page).last(), "Нет данных за выбранный период.");

    // Of three entries just one has a usable name. The empty name and the object without a name
    // are dropped, so the menu holds "Все города" and one city.
    site.set_provider_reply(
        "cities", 200,
        {{"cities", Json::array({{{"name", "Москва"}}, {{"name", ""}}, Json::object()})}});
    reload_home(tap);
    tap.next("cities");
    EXPECT_EQ(choices(city_menu(page)), QStringList({"Все города", "Москва"}));
    EXPECT_EQ(city_menu(page)->currentText(), "Все города");
}

TEST_F(ProvidersPageTest, OnlyTheLatestLoadIsDrawn) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    QTest::mouseClick(segment(page, "mobileSegment"), Qt::LeftButton);
    QTest::mouseClick(segment(page, "homeSegment"), Qt::LeftButton);
    // hold returns a reply without applying it. The two may come back in either order, so they are
    // told apart by the type they were asked for, and first becomes the mobile one.
    Delivery first = tap.hold("providers"), second = tap.hold("providers");
    if (asked(first).first == "home") std::swap(first, second);
    ASSERT_EQ(asked(first).first, "mobile");
    // The mobile ranking answers last, but the user has chosen home since.
    second.apply();
    // Applying the overtaken reply must change nothing: the home rows stay, and no mobile operator
    // appears among them.
    first.apply();
    EXPECT_TRUE(texts_of(&page, "name").contains("Ростелеком"));
    EXPECT_FALSE(texts_of(&page, "name").contains("МегаФон"));
}

TEST_F(ProvidersPageTest, AThemeSwitchRestylesThePageAndKeepsItsChoiceAndRows) {
    start_app();
    DeliveryTap tap(*app);
    ProvidersPage& page = open_providers(tap);
    QTest::mouseClick(segment(page, "mobileSegment"), Qt::LeftButton);
    tap.next("providers");
    tap.next("cities");
    choose(city_menu(page), "Казань");
    tap.next("providers");
    tap.next("cities");
    // value(0) gives an empty string for an empty list, where operator[] would be out of range.
    const QString first_row = texts_of(&page, "name").value(0);

    app->change_theme(Theme::Light);
    // The page is the same object after the switch, restyled in place, so the reference taken
    // earlier is still good.
    EXPECT_EQ(&this->page(), &page);
    EXPECT_EQ(city_menu(page)->currentText(), "Казань");
    EXPECT_TRUE(shown_in(segment(page, "mobileSegment"),
                         "background: " + ui::Palette::shell(false).accent.name()));
    EXPECT_TRUE(shown_in(segment(page, "homeSegment"),
                         "background: " + ui::Palette::shell(false).surface.name()));
    // No reply is taken after the switch, so these five mobile rows are the ones drawn before it.
    EXPECT_EQ(texts_of(&page, "name").size(), 5);
    EXPECT_EQ(texts_of(&page, "name").value(0), first_row);
    const auto rows = page.findChildren<QWidget*>("providerRow");
    ASSERT_FALSE(rows.empty());
    // Both directions are checked: the light surface colour is in the row's style and the dark one
    // is gone from it.
    EXPECT_TRUE(rows.front()->styleSheet().contains(ui::Palette::shell(false).surface.name()));
    EXPECT_FALSE(rows.front()->styleSheet().contains(ui::Palette::shell(true).surface.name()));
}

}  // namespace
}  // namespace mrv::app::test
