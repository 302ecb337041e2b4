// The history page in the real window against the dev site: saved measurements, a session the
// site no longer accepts, no answer at all, and replies that come too late.

#include <QLabel>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/controllers/account_controller.h"
#include "app/pages/date_text.h"
#include "app/pages/history_page.h"
#include "app_site.h"
#include "page_probe.h"
#include "results/result_store.h"
#include "site_account.h"

namespace mrv::app::test {
namespace {

const char* HISTORY = "GET /api/mobile/measurement/history";
const QString SIGNED_OUT = "Войдите, чтобы видеть историю";
const QString EMPTY = "История пуста. Сделайте первый замер.";

int requests(const std::string& prefix) {
    return AppSite::instance().requests(prefix);
}

class HistoryPageTest : public AppTest {
protected:
    using Reply = Outcome<std::vector<HistoryEntry>>;

    HistoryPage& open_history() {
        if (!app) start_app();
        open_page(app.get(), "История");
        return part_of<HistoryPage>(*app);
    }
    // The site's part of the page: its measurements, or what stands in their place.
    static const QWidget* site_part(const HistoryPage& page) {
        return page.findChild<QWidget*>("site_history");
    }
    // The three lines of every card, in the order shown.
    static QList<QStringList> cards(const HistoryPage& page) {
        QList<QStringList> out;
        for (const QWidget* card : site_part(page)->findChildren<QWidget*>("measurementCard"))
            out << label_texts(card);
        return out;
    }
};

TEST_F(HistoryPageTest, SavedMeasurementsNewestFirstWithTheirExactLines) {
    const SiteAccount account = make_account("Ольга");
    account.save(93.25, 41.0, 7.46, "Дом.ру");
    account.save(50.0, 20.25, 12.5, "Ростелеком");
    write_settings(account.session_settings());
    start_app();
    DeliveryTap tap(*app);
    HistoryPage& page = open_history();
    EXPECT_EQ(label_texts(site_part(page)).last(), "Загрузка…");

    const Delivery delivery = tap.next("history");
    const auto& reply = DeliveryTap::value<Reply>(delivery);
    ASSERT_TRUE(std::holds_alternative<std::vector<HistoryEntry>>(reply));
    EXPECT_EQ(std::get<std::vector<HistoryEntry>>(reply).size(), 2u);
    const QList<QStringList> shown = cards(page);
    ASSERT_EQ(shown.size(), 2);
    // Saved a moment ago: the site's clock, shown in this computer's time as its own results are.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const QStringList just_now = {date_text(now), date_text(now - std::chrono::minutes(1))};
    for (const QStringList& card : shown) {
        ASSERT_EQ(card.size(), 3);
        EXPECT_TRUE(just_now.contains(card[0])) << card[0].toStdString();
    }
    // Ties go to the even neighbour: 20.25 to 20.2, a ping of 12.5 to 12.
    EXPECT_EQ(shown[0].mid(1),
              QStringList({"Ростелеком", "↓ 50.0 Мбит/с  ↑ 20.2 Мбит/с  ·  ping 12 мс"}));
    EXPECT_EQ(shown[1].mid(1),
              QStringList({"Дом.ру", "↓ 93.2 Мбит/с  ↑ 41.0 Мбит/с  ·  ping 7.5 мс"}));
}

// The page asks for the first page of fifty: of fifty-one measurements the oldest is not shown.
TEST_F(HistoryPageTest, TheNewestFiftyAreShown) {
    const SiteAccount account = make_account("Ольга");
    for (int i = 0; i <= 50; ++i) account.save(i, 1, 10);
    write_settings(account.session_settings());
    HistoryPage& page = open_history();
    ASSERT_TRUE(wait_for([&] { return !cards(page).isEmpty(); }));
    const QList<QStringList> shown = cards(page);
    ASSERT_EQ(shown.size(), 50);
    EXPECT_EQ(shown.first().last(), "↓ 50.0 Мбит/с  ↑ 1.0 Мбит/с  ·  ping 10 мс");
    EXPECT_EQ(shown.last().last(), "↓ 1.0 Мбит/с  ↑ 1.0 Мбит/с  ·  ping 10 мс");
}

// With no measurements in the account, the empty note does not contradict the local results below
// it: it says the account has none, while "make a first measurement" is left for no results at all.
TEST_F(HistoryPageTest, TheEmptyAccountsNoteFollowsTheLocalResults) {
    const SiteAccount account = make_account("Ольга");
    write_settings(account.session_settings());
    HistoryPage& empty = open_history();
    ASSERT_TRUE(wait_for([&] { return label_texts(site_part(empty)).contains(EMPTY); }));

    app.reset();
    {
        ResultStore store(result_store_path(std::filesystem::path(data_dir) / "MiravelPC"));
        LocalResult kept;
        kept.record.timestamp = 1'765'000'000;
        kept.record.server = "Москва";
        store.add(kept);
    }
    HistoryPage& page = open_history();
    ASSERT_TRUE(wait_for([&] {
        return label_texts(site_part(page)).contains("В аккаунте пока нет сохранённых замеров.");
    }));
    EXPECT_FALSE(label_texts(site_part(page)).contains(EMPTY));
}

TEST(HistoryCardTest, LinesOfOneMeasurement) {
    struct Case {
        Json measurement;
        HistoryCard card;
    };
    const Case cases[] = {
        // The site's clock (Moscow) in the computer's zone (here UTC+5), as the local results
        // show theirs.
        {{{"date", "2024-05-01 12:34:56"},
          {"provider", "МТС"},
          {"city", "Омск"},
          {"download", 93.25},
          {"upload", 41.0},
          {"ping", 7.46}},
         {"01.05.2024 14:34", "МТС", "↓ 93.2 Мбит/с  ↑ 41.0 Мбит/с  ·  ping 7.5 мс"}},
        {{{"date", "2024-05-01T21:10:00Z"}, {"provider", "МТС"}},
         {"02.05.2024 02:10", "МТС", "↓ 0.0 Мбит/с  ↑ 0.0 Мбит/с  ·  ping 0.0 мс"}},
        {{{"date", "2024-05-01T12:34:00+07:00"}, {"provider", "МТС"}},
         {"01.05.2024 10:34", "МТС", "↓ 0.0 Мбит/с  ↑ 0.0 Мбит/с  ·  ping 0.0 мс"}},
        {{{"date", "1 мая 2024 г., 12:34"}, {"provider", ""}, {"city", "Омск"}, {"ping", 12.5}},
         {"1 мая 2024 г., 1", "Омск", "↓ 0.0 Мбит/с  ↑ 0.0 Мбит/с  ·  ping 12 мс"}},
        {{{"provider", nullptr}, {"download", nullptr}, {"upload", "55.55"}, {"ping", "x"}},
         {"", "Замер", "↓ 0.0 Мбит/с  ↑ 55.5 Мбит/с  ·  ping — мс"}},
        {Json::array(), {"", "Замер", "↓ 0.0 Мбит/с  ↑ 0.0 Мбит/с  ·  ping 0.0 мс"}},
        {{{"provider", "МТС"}, {"download", 13135.7}, {"upload", 999.94}, {"ping", 2}},
         {"", "МТС", "↓ 13.14 Гбит/с  ↑ 999.9 Мбит/с  ·  ping 2.0 мс"}},
    };
    for (const Case& c : cases) {
        const HistoryCard card =
            history_card(c.measurement.get<HistoryEntry>(), QTimeZone(5 * 3600));
        EXPECT_EQ(card.date, c.card.date) << c.measurement.dump();
        EXPECT_EQ(card.title, c.card.title) << c.measurement.dump();
        EXPECT_EQ(card.figures, c.card.figures) << c.measurement.dump();
    }
}

TEST_F(HistoryPageTest, ASessionTheSiteRefusesEndsInTheSignedOutCardWithoutASecondRequest) {
    // The client tries the refresh token once; when that is refused too, the page gets a 401.
    write_settings({{"jwt", "expired"}, {"refresh_token", "used-up"}});
    const std::string refused = std::string(HISTORY) + " -> 401";
    const int history = requests(HISTORY), refusals = requests(refused),
              refreshes = requests("POST /api/mobile/auth/refresh");
    HistoryPage& page = open_history();
    ASSERT_TRUE(wait_for([&] { return label_texts(&page).contains(SIGNED_OUT); }));
    EXPECT_EQ(config->get("jwt"), "");
    EXPECT_EQ(config->get("refresh_token"), "");

    // Anything sent after the card appeared would be logged before this later request.
    const int rankings = requests("GET /api/mobile/providers/top");
    open_page(app.get(), "Операторы");
    ASSERT_TRUE(wait_for([&] { return requests("GET /api/mobile/providers/top") > rankings; }));
    EXPECT_EQ(requests(HISTORY), history + 1);
    EXPECT_EQ(requests(refused), refusals + 1);
    EXPECT_GE(requests("POST /api/mobile/auth/refresh"), refreshes + 1);
}

TEST_F(HistoryPageTest, NoAnswerFromTheSiteShowsTheEmptyList) {
    qputenv("MIRAVEL_SITE_URL", "https://127.0.0.1:9");  // nothing listens there
    write_settings({{"jwt", "kept"}});
    HistoryPage& page = open_history();
    ASSERT_TRUE(wait_for([&] { return label_texts(&page).contains(EMPTY); }));
    EXPECT_EQ(config->get("jwt"), "kept");  // no answer is no verdict on the session
}

TEST_F(HistoryPageTest, AReplyThatArrivesAfterSigningOutIsNotShown) {
    const SiteAccount account = make_account("Ольга");
    account.save(10, 5, 20, "Дом.ру");
    write_settings(account.session_settings());
    start_app();
    DeliveryTap tap(*app);
    HistoryPage& page = open_history();
    const Delivery late = tap.hold("history");
    ASSERT_TRUE(std::holds_alternative<std::vector<HistoryEntry>>(DeliveryTap::value<Reply>(late)));
    part_of<AccountController>(*app).sign_out();
    late.apply();
    EXPECT_TRUE(label_texts(&page).contains(SIGNED_OUT));
    EXPECT_TRUE(cards(page).isEmpty());
}

}  // namespace
}  // namespace mrv::app::test
