// The result's address, the share text and the share pages of the social services.

#include <string>

#include <gtest/gtest.h>

#include "site/share.h"

namespace mrv {
namespace {

// Has no trailing slash, because the paths appended to it begin with one.
const std::string SITE = "https://miravel.example";

// EXAMPLE and EXAMPLE_RECORD hold the same result in two forms and must be changed together, since
// one test compares what is printed from each.
const Json EXAMPLE = {
    {"dl", 93.44}, {"ul", 41.0}, {"ping", 12.3}, {"jitter", 1.25}, {"server", "Москва"}};
const Json SAVED = {{"measurement_id", 57}, {"provider", "Ростелеком"}, {"city", "Казань"}};
const ResultRecord EXAMPLE_RECORD{
    .dl = 93.44, .ul = 41.0, .ping = 12.3, .jitter = 1.25, .server = "Москва"};

// The site's answer as the window reads it.
SavedMeasurement reply(const Json& saved) {
    // Tests also pass null, text and arrays here, so the conversion has to accept any of these and
    // leave the fields unset instead of throwing.
    return saved.get<SavedMeasurement>();
}

// Joins the parts with newlines, and an empty part in the middle becomes a blank line: "a", "",
// "b" gives "a\n\nb". The separator depends on whether out is still empty, so an empty first part
// would add no line.
std::string lines(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* part : parts) out += std::string(out.empty() ? "" : "\n") + part;
    return out;
}

// The ping of 12.3 is shown whole as 12. The jitter of 1.25 is exact in binary, a true tie, and
// goes to the even digit: 1.2.
TEST(ShareTest, TextOfTheExampleResult) {
    EXPECT_EQ(
        share_text(EXAMPLE, reply(SAVED), SITE + "/result/57"),
        lines({"\U0001F680 Miravel", "", "\u2B07\uFE0F 93.4 Мбит/с · \u2B06\uFE0F 41.0 Мбит/с",
               "\U0001F4F6 PING 12 мс · JITTER 1.2 мс", "\U0001F3E0 Ростелеком · Казань", "",
               "Проверить результат:", "https://miravel.example/result/57"}));
}

// An empty city counts as a missing one, so the provider stands alone without a dangling " · ".
TEST(ShareTest, HouseLineComesOnlyFromTheSitesReply) {
    const struct {
        const char* name;
        Json saved;
        const char* house;  // nullptr: no house line at all
    } cases[] = {
        {"provider and city", SAVED, "\U0001F3E0 Ростелеком · Казань"},
        {"provider only", {{"provider", "Ростелеком"}, {"city", ""}}, "\U0001F3E0 Ростелеком"},
        {"city only", {{"city", "Казань"}}, "\U0001F3E0 Казань"},
        {"neither", Json::object(), nullptr},
        {"not texts", {{"provider", 5}, {"city", nullptr}}, nullptr},
        {"not an object", "Ростелеком", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = share_text(EXAMPLE, reply(c.saved), SITE);
        // With no house line, middle is empty and the expected text keeps exactly one blank line
        // between the figures and the closing words. A house line left behind as an empty row
        // would break the match.
        const std::string middle = c.house ? std::string(c.house) + "\n" : "";
        EXPECT_NE(text.find("1.2 мс\n" + middle + "\nПроверить результат:\n" + SITE),
                  std::string::npos)
            << text;
        // The server's name never stands in for the provider here.
        EXPECT_EQ(text.find("Москва"), std::string::npos);
    }
}

// Ping has one decimal below ten (8.46 gives 8.5) and none from ten up. A missing or unusable
// speed or jitter reads as 0.0, but a missing, unusable or negative ping becomes a dash, so it
// cannot pass for a very quick one.
TEST(ShareTest, FiguresUseOneDecimalAndThePingFormat) {
    const struct {
        Json result;
        const char* dl;
        const char* ul;
        const char* ping;
        const char* jitter;
    } cases[] = {
        {EXAMPLE, "93.4", "41.0", "12", "1.2"},
        {{{"dl", 1234.56}, {"ul", 0.05}, {"ping", 8.46}, {"jitter", 0.35}},
         "1234.6",
         "0.1",
         "8.5",
         "0.3"},  // 0.05 lies above the tie in binary, 0.35 below
        {{{"dl", 9999.95}, {"ul", 10}, {"ping", 10}, {"jitter", 20}},
         "10000.0",
         "10.0",
         "10",
         "20.0"},
        {Json::object(), "0.0", "0.0", "—", "0.0"},
        {{{"dl", Json::object()}, {"ul", nullptr}, {"ping", -1}, {"jitter", Json::array()}},
         "0.0",
         "0.0",
         "—",
         "0.0"},
        {"not an object", "0.0", "0.0", "—", "0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.dump());
        const ResultFigures f = result_figures(c.result);
        EXPECT_EQ(f.dl, c.dl);
        EXPECT_EQ(f.ul, c.ul);
        EXPECT_EQ(f.ping, c.ping);
        EXPECT_EQ(f.jitter, c.jitter);
        // The figures are checked a second time inside the share text, so the two cannot drift
        // apart. The space before the download figure in the searched string keeps 93.4 from
        // matching the tail of a longer number such as 193.4.
        const std::string text = share_text(c.result, SavedMeasurement{}, SITE);
        EXPECT_NE(
            text.find(std::string(" ") + c.dl + " Мбит/с · \u2B06\uFE0F " + c.ul +
                      " Мбит/с\n\U0001F4F6 PING " + c.ping + " мс · JITTER " + c.jitter + " мс\n"),
            std::string::npos)
            << text;
    }
}

// A record the window holds reads exactly as its JSON form, which the site and the store keep.
TEST(ShareTest, ARecordReadsAsItsJsonForm) {
    const ResultFigures typed = result_figures(EXAMPLE_RECORD);
    const ResultFigures json = result_figures(EXAMPLE);
    EXPECT_EQ(typed.dl, json.dl);
    EXPECT_EQ(typed.ul, json.ul);
    EXPECT_EQ(typed.ping, json.ping);
    EXPECT_EQ(typed.jitter, json.jitter);
    // Equal figures alone would not show that both overloads build the same text around them, so
    // the whole texts are compared as well.
    EXPECT_EQ(share_text(EXAMPLE_RECORD, reply(SAVED), SITE),
              share_text(EXAMPLE, reply(SAVED), SITE));
}

// The id may be a number or any non-empty text, and 57.0 is written as 57. Zero, empty text, null,
// false, an object or a reply that is not an object gives the bare site address, never a
// "/result/" with nothing behind it.
TEST(ShareTest, AddressNeedsAUsableMeasurementId) {
    const struct {
        Json saved;
        std::string url;
    } cases[] = {
        {{{"measurement_id", 57}}, SITE + "/result/57"},
        {{{"measurement_id", "57"}}, SITE + "/result/57"},
        {{{"measurement_id", "a1b2"}}, SITE + "/result/a1b2"},
        {{{"measurement_id", 57.0}}, SITE + "/result/57"},
        {{{"measurement_id", 0}}, SITE},
        {{{"measurement_id", 0.0}}, SITE},
        {{{"measurement_id", ""}}, SITE},
        {{{"measurement_id", nullptr}}, SITE},
        {{{"measurement_id", false}}, SITE},
        {{{"measurement_id", Json::object()}}, SITE},
        {{{"provider", "Ростелеком"}}, SITE},
        {Json::object(), SITE},
        {Json::array({57}), SITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved.dump());
        EXPECT_EQ(result_url(SITE, reply(c.saved)), c.url);
    }
}

// Encoding works on UTF-8 bytes, so the Cyrillic "С" becomes %D0%A1. A space turns into %20, not a
// plus, and a newline into %0A, while letters, digits and "_.-~" stay. An unescaped & in the
// result's address would end the url parameter early and turn "b=2" into a parameter of the share
// page.
TEST(ShareTest, ShareAddressesEncodeEveryReservedByte) {
    const std::string url = "https://miravel.example/result/57?a=1&b=2";
    const std::string text = "Скорость: 93.4\nok_.-~";
    const std::string url_q = "https%3A%2F%2Fmiravel.example%2Fresult%2F57%3Fa%3D1%26b%3D2";
    const std::string text_q =
        "%D0%A1%D0%BA%D0%BE%D1%80%D0%BE%D1%81%D1%82%D1%8C%3A%2093.4%0Aok_.-~";
    EXPECT_EQ(share_address(Service::VK, url, text),
              "https://vk.com/share.php?url=" + url_q + "&title=Miravel&comment=" + text_q);
    EXPECT_EQ(share_address(Service::Telegram, url, text),
              "https://t.me/share/url?url=" + url_q + "&text=" + text_q);
    // This address has a text parameter alone, so the url argument does not appear in it.
    EXPECT_EQ(share_address(Service::Max, url, text), "https://max.ru/:share?text=" + text_q);
}

// Since Max takes no separate address, the link reaches the reader only as the last line of the
// share text, which is why url is also handed to share_text. The emoji must survive byte for byte:
// %E2%AC%87 is the arrow and the %EF%B8%8F after it is the selector that asks for its emoji form.
TEST(ShareTest, ShareAddressOfTheExampleCarriesTheWholeText) {
    const std::string url = result_url(SITE, reply(SAVED));
    const std::string address =
        share_address(Service::Max, url, share_text(EXAMPLE, reply(SAVED), url));
    EXPECT_EQ(address,
              "https://max.ru/:share?text="
              "%F0%9F%9A%80%20Miravel%0A%0A"
              "%E2%AC%87%EF%B8%8F%2093.4%20%D0%9C%D0%B1%D0%B8%D1%82%2F%D1%81%20%C2%B7%20"
              "%E2%AC%86%EF%B8%8F%2041.0%20%D0%9C%D0%B1%D0%B8%D1%82%2F%D1%81%0A"
              "%F0%9F%93%B6%20PING%2012%20%D0%BC%D1%81%20%C2%B7%20JITTER%201.2%20%D0%BC%D1%81%0A"
              "%F0%9F%8F%A0%20%D0%A0%D0%BE%D1%81%D1%82%D0%B5%D0%BB%D0%B5%D0%BA%D0%BE%D0%BC%20"
              "%C2%B7%20%D0%9A%D0%B0%D0%B7%D0%B0%D0%BD%D1%8C%0A%0A"
              "%D0%9F%D1%80%D0%BE%D0%B2%D0%B5%D1%80%D0%B8%D1%82%D1%8C%20"
              "%D1%80%D0%B5%D0%B7%D1%83%D0%BB%D1%8C%D1%82%D0%B0%D1%82%3A%0A"
              "https%3A%2F%2Fmiravel.example%2Fresult%2F57");
}

// The two halves fall back independently: provider to the record's server, city to the location's
// city. A reply with just the city Казань therefore gives "Москва · Казань", mixing both sources.
// The separator appears when both halves are present, and with neither the line is empty.
TEST(ShareTest, PlaceLineFallsBackToServerAndLocation) {
    const Json geo = {{"city", "Самара"}};
    const struct {
        const char* name;
        ResultRecord result;
        Json saved;
        Json geo;
        const char* line;
    } cases[] = {
        {"reply names both", EXAMPLE_RECORD, SAVED, geo, "Ростелеком · Казань"},
        {"no reply", EXAMPLE_RECORD, Json::object(), geo, "Москва · Самара"},
        {"reply with empty texts",
         EXAMPLE_RECORD,
         {{"provider", ""}, {"city", ""}},
         geo,
         "Москва · Самара"},
        {"reply with city only", EXAMPLE_RECORD, {{"city", "Казань"}}, geo, "Москва · Казань"},
        {"nothing but the server", EXAMPLE_RECORD, Json::object(), Json::object(), "Москва"},
        {"nothing but the location", ResultRecord{}, Json::object(), geo, "Самара"},
        {"nothing at all", ResultRecord{}, nullptr, {{"city", nullptr}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_line(c.result, reply(c.saved), c.geo.get<Geo>()), c.line);
    }
}

// The conversion itself does the checking: an assessment that is not an object, or whose text is
// not a string, leaves the field empty, so code that shows it needs no type check.
TEST(ShareTest, AssessmentIsTheTextOfTheReplysAssessment) {
    const struct {
        Json saved;
        const char* text;
    } cases[] = {
        {{{"assessment", {{"text", "Быстрее, чем у 80% пользователей"}}}},
         "Быстрее, чем у 80% пользователей"},
        {{{"assessment", {{"text", ""}}}}, ""},
        {{{"assessment", {{"text", 80}}}}, ""},
        {{{"assessment", "Быстро"}}, ""},
        {Json::object(), ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved.dump());
        EXPECT_EQ(reply(c.saved).assessment, c.text);
    }
}

}  // namespace
}  // namespace mrv
