/*
 * Holds the fixed data that the routes answer from and derives further figures from it without
 * storing them. The city and provider tables are built on first use and then stay unchanged, so
 * references and pointers into them remain valid while the program runs. Per-city figures come
 * from hashing the provider and city names, which gives repeatable variety around each provider's
 * typical values. Names tie the tables together: a provider's cities have to be spelled as in the
 * city table, and the geo answer has to agree with a provider row.
 */
#include "seed.h"

#include <algorithm>
#include <cctype>

namespace devsite {
namespace {

// A stable fraction in [0, 1) from a text, so that seeded figures never change between runs.
double stable_fraction(const std::string& text) {
    // This is 32-bit FNV-1a: xor in a byte, then multiply, with overflow wrapping by design.
    std::uint32_t h = 2166136261u;
    // Unsigned, because a negative char from Cyrillic UTF-8 would be sign-extended and change the
    // upper bits of the hash.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    // Keeps the last four decimal digits: a hash ending in 5678 gives 0.5678, and the largest
    // result is 0.9999.
    return static_cast<double>(h % 10000) / 10000.0;
}

}  // namespace

// The order here is the order in which the cities route lists them.
const std::vector<City>& cities() {
    static const std::vector<City> list = {
        {"Москва", "Москва"},
        {"Санкт-Петербург", "Санкт-Петербург"},
        {"Новосибирск", "Новосибирская область"},
        {"Екатеринбург", "Свердловская область"},
        {"Казань", "Республика Татарстан"},
        {"Нижний Новгород", "Нижегородская область"},
        {"Красноярск", "Красноярский край"},
        {"Самара", "Самарская область"},
        {"Ростов-на-Дону", "Ростовская область"},
        {"Владивосток", "Приморский край"},
    };
    return list;
}

const std::vector<Provider>& providers() {
    // Needed before the list below, whose nationwide rows copy it. A city added to cities()
    // reaches those rows by itself; the other rows name their cities one by one.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> names;
        for (const auto& city : cities()) names.push_back(city.name);
        return names;
    }();
    // Rows are filled by position, so they depend on the field order of Provider: rating, review
    // count, download, upload, ping, then cities. Ids must stay unique, since provider_by_id
    // returns the first match.
    static const std::vector<Provider> list = {
        {1, "Ростелеком", "home", "https://rt.ru", 3.9, 1840, 312.0, 285.0, 9.5, all},
        {2, "МТС Домашний интернет", "home", "https://moskva.mts.ru", 4.1, 1215, 276.0, 240.0, 8.7,
         all},
        {3, "Билайн Домашний интернет", "home", "https://moskva.beeline.ru", 3.7, 962, 241.0, 198.0,
         11.2, all},
        {4,
         "Дом.ру",
         "home",
         "https://domru.ru",
         3.8,
         1103,
         287.0,
         255.0,
         10.1,
         {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Нижний Новгород",
          "Самара", "Ростов-на-Дону"}},
        {5,
         "ТТК",
         "home",
         "https://ttk.ru",
         3.6,
         544,
         198.0,
         176.0,
         12.4,
         {"Москва", "Екатеринбург", "Красноярск", "Самара", "Владивосток"}},
        {6,
         "Уфанет",
         "home",
         "https://ufanet.ru",
         4.3,
         388,
         305.0,
         298.0,
         7.9,
         {"Казань", "Самара", "Нижний Новгород"}},
        {7,
         "Эр-Телеком",
         "home",
         "https://er-telecom.ru",
         3.9,
         271,
         265.0,
         232.0,
         9.8,
         {"Москва", "Санкт-Петербург", "Новосибирск"}},
        {8,
         "Инфолинк",
         "home",
         "https://infolink.ru",
         4.4,
         97,
         452.0,
         448.0,
         5.6,
         {"Санкт-Петербург"}},
        {21, "МТС", "mobile", "https://mts.ru", 3.8, 2310, 48.0, 14.5, 34.0, all},
        {22, "МегаФон", "mobile", "https://megafon.ru", 3.9, 2104, 52.5, 16.1, 31.5, all},
        {23, "Билайн", "mobile", "https://beeline.ru", 3.6, 1650, 39.8, 12.3, 38.2, all},
        {24, "Tele2", "mobile", "https://tele2.ru", 3.7, 1422, 35.1, 11.8, 40.6, all},
        {25, "Yota", "mobile", "https://yota.ru", 3.5, 810, 31.4, 9.7, 42.3, all},
    };
    return list;
}

// Returns a pointer into the static list, which the caller must not free, or null for an unknown
// id.
const Provider* provider_by_id(std::int64_t id) {
    for (const auto& p : providers())
        if (p.id == id) return &p;
    return nullptr;
}

// The name must match exactly, including case. An empty network type accepts either kind.
const Provider* provider_by_name(const std::string& name, const std::string& network_type) {
    for (const auto& p : providers())
        if (p.name == name && (network_type.empty() || p.network_type == network_type)) return &p;
    return nullptr;
}

CityFigures figures_in(const Provider& provider, const std::string& city) {
    const double f = stable_fraction(provider.name + "|" + city);
    const double g = stable_fraction(city + "|" + provider.name);
    CityFigures figures;
    figures.download = provider.download * (0.8 + 0.4 * f);
    figures.upload = provider.upload * (0.8 + 0.4 * g);
    figures.ping = provider.ping * (0.85 + 0.3 * g);
    figures.measurement_count = 40 + static_cast<int>(f * 2400);
    return figures;
}

// The id and the name must match the same row of providers(), as clients receive both.
GeoAnswer geo_for(const std::string& /*remote_address*/) {
    // Every client of a dev site is local; it appears where most of the site's visitors are.
    return {"Москва", "Москва", "Ростелеком", 1};
}

Json catalogue_entries(const std::vector<std::string>& test_servers, const std::string& self_url,
                       bool list_self) {
    static const struct {
        const char* city;
        const char* sponsor;
        const char* sponsor_url;
    } PLACES[] = {
        {"Москва", "Ростелеком", "https://rt.ru"},
        {"Санкт-Петербург", "Инфолинк", "https://infolink.ru"},
        {"Новосибирск", "Эр-Телеком", "https://er-telecom.ru"},
        {"Екатеринбург", "ТТК", "https://ttk.ru"},
        {"Казань", "Уфанет", "https://ufanet.ru"},
    };
    constexpr std::size_t PLACE_COUNT = sizeof PLACES / sizeof PLACES[0];
    Json entries = Json::array();
    std::size_t index = 0;
    auto add = [&](const std::string& url, const std::string& name, const std::string& sponsor,
                   const std::string& sponsor_url, const std::string& city) {
        // Ids run from 101 in the order of adding. The relative file names are the ones
        // add_test_endpoints serves.
        entries.push_back(Json{{"id", 101 + static_cast<int>(index++)},
                               {"name", name},
                               {"server_url", url},
                               {"dl_url", "garbage.php"},
                               {"ul_url", "empty.php"},
                               {"ping_url", "empty.php"},
                               {"sponsor_name", sponsor},
                               {"sponsor_url", sponsor_url},
                               {"city", city},
                               {"country", "Россия"}});
    };
    for (const auto& url : test_servers) {
        // The index is read before add raises it, so place and id advance together. A sixth server
        // wraps round to the first place but gets id 106.
        const auto& place = PLACES[index % PLACE_COUNT];
        add(url, std::string(place.city) + " — " + place.sponsor, place.sponsor, place.sponsor_url,
            place.city);
    }
    // Without any test servers the site lists itself, so the catalogue is never empty.
    if (list_self || test_servers.empty())
        add(self_url, "Miravel Dev (локальный)", "Miravel", self_url, "Москва");
    return entries;
}

// Case is ignored, so "LTE" counts as mobile. Anything not listed, an empty text included, counts
// as "home".
std::string network_class(const std::string& network_type) {
    std::string t = network_type;
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "mobile" || t == "cellular" || t == "lte" || t == "4g" || t == "5g" || t == "3g")
        return "mobile";
    return "home";
}

}  // namespace devsite
