#pragma once
// The site's fixed content: cities, internet providers with their ranking figures, the location
// that geo look-ups answer, and the catalogue of test servers.

#include <cstdint>
#include <string>
#include <vector>

#include "http.h"

namespace devsite {

struct City {
    std::string name, region;
};

struct Provider {
    std::int64_t id = 0;
    std::string name, network_type;  // "home" or "mobile"
    std::string website;
    double rating = 0;                          // 1..5 before the site's own reviews
    int review_count = 0;                       // before the site's own reviews
    double download = 0, upload = 0, ping = 0;  // typical figures, Mbit/s and ms
    std::vector<std::string> cities;
};

const std::vector<City>& cities();
const std::vector<Provider>& providers();
const Provider* provider_by_id(std::int64_t id);
const Provider* provider_by_name(const std::string& name, const std::string& network_type);

// Seeded per-city figures of a provider: the same city always gives the same numbers.
struct CityFigures {
    double download = 0, upload = 0, ping = 0;
    int measurement_count = 0;
};
CityFigures figures_in(const Provider& provider, const std::string& city);

// Where every visitor of the dev site appears to be.
struct GeoAnswer {
    std::string city, region, provider_name;
    std::int64_t provider_id = 0;
};
GeoAnswer geo_for(const std::string& remote_address);

// Catalogue entries for the given test-server base URLs (names and sponsors from the seed).
Json catalogue_entries(const std::vector<std::string>& test_servers, const std::string& self_url,
                       bool list_self);

// "home" for fixed lines, "mobile" for cellular, as the application's network types say.
std::string network_class(const std::string& network_type);

}  // namespace devsite
