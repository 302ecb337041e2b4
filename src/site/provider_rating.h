#pragma once
// The site's rating of providers: the ranking of one network type in all cities or one, the cities
// it covers, and one provider's detail. The site sends its figures as numbers and now and then as
// numeric texts; a figure it leaves out or sends as null counts as 0, and one that reads as no
// number is kept as nothing, so that pages show "—" rather than a made-up zero.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace mrv {

// Which providers a rating ranks: those of home (wired) connections or of mobile ones.
enum class ProviderNetwork { Home, Mobile };

// The name the site's queries and replies use for `network`: "home" or "mobile".
const char* network_name(ProviderNetwork network);

// One provider of a ranking, with its figures in the ranking's cities.
struct ProviderEntry {
    // A whole number (a fraction cut off); 0 when missing or unreadable. The id goes into
    // addresses, so nothing else of what the site sent there may reach them.
    long long id = 0;
    std::string name;  // empty when the site sent none
    std::optional<double> rating = 0.0;
    std::optional<double> review_count = 0.0;
    std::optional<double> measurement_count = 0.0;
    std::optional<double> avg_download = 0.0;  // Mbit/s
    std::optional<double> avg_upload = 0.0;    // Mbit/s
    std::optional<std::chrono::duration<double, std::milli>> avg_ping =
        std::chrono::duration<double, std::milli>(0);
    bool operator==(const ProviderEntry&) const = default;
};

// A ranking as the site answered it: the choice it read from the query (no type when it named
// none it knows) and the providers, best first.
struct ProviderRanking {
    std::optional<ProviderNetwork> network;
    std::string city;  // empty for all cities
    std::vector<ProviderEntry> providers;
};

// One provider's detail: the provider with its figures over all of its cities.
struct ProviderDetail {
    ProviderEntry provider;
};

// Any object, however incomplete, reads as an entry; anything else reads as an empty one.
ProviderEntry provider_entry_from_json(const Json& entry);
// A missing or malformed list reads as no providers.
ProviderRanking provider_ranking_from_json(const Json& reply);
// The names of the cities the reply lists, in its order; nameless ones left out.
std::vector<std::string> city_names_from_json(const Json& reply);
// The provider's own members, with the figures from its `stats`.
ProviderDetail provider_detail_from_json(const Json& reply);

}  // namespace mrv
