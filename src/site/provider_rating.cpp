/*
 * Turns the site's rating replies into typed entries. Rankings and details both go through
 * provider_entry_from_json(), which reads the figures with read_figures(); a detail then reads
 * them a second time from a nested object.
 */
#include "site/provider_rating.h"

#include <cmath>
#include <limits>

#include "site/figure_text.h"
#include "util/json_text.h"

namespace mrv {
namespace {

// Beyond the range of a whole number an id names no provider.
constexpr double ID_LIMIT = static_cast<double>(std::numeric_limits<long long>::max());

// The id without its fraction: 12.7 gives 12. ID_LIMIT is 2^63 once rounded to a double, one more
// than a long long holds, so the comparison must also refuse equality.
long long whole_id(const Json& entry) {
    const std::optional<double> id = figure(entry, "id");
    if (!id || std::fabs(*id) >= ID_LIMIT) return 0;
    return static_cast<long long>(std::trunc(*id));
}

// An unreadable ping stays nothing instead of turning into a zero duration.
std::optional<std::chrono::duration<double, std::milli>> milliseconds(std::optional<double> ms) {
    if (!ms) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*ms);
}

// The averages and the count of measurements of `figures`; the rest of `entry` as it is.
void read_figures(ProviderEntry& entry, const Json& figures) {
    entry.measurement_count = figure(figures, "measurement_count");
    entry.avg_download = figure(figures, "avg_download");
    entry.avg_upload = figure(figures, "avg_upload");
    entry.avg_ping = milliseconds(figure(figures, "avg_ping"));
}

}  // namespace

const char* network_name(ProviderNetwork network) {
    return network == ProviderNetwork::Mobile ? "mobile" : "home";
}

ProviderEntry provider_entry_from_json(const Json& entry) {
    ProviderEntry read{.id = whole_id(entry),
                       .name = display_member_text(entry, "name"),
                       .rating = figure(entry, "rating"),
                       .review_count = figure(entry, "review_count")};
    read_figures(read, entry);
    return read;
}

ProviderRanking provider_ranking_from_json(const Json& reply) {
    ProviderRanking ranking;
    const std::string type = json_member_text(reply, "type");
    // Comparing with network_name() keeps the spelling of the types in one place; a type that
    // matches neither leaves `network` empty.
    for (const ProviderNetwork network : {ProviderNetwork::Home, ProviderNetwork::Mobile})
        if (type == network_name(network)) ranking.network = network;
    ranking.city = display_member_text(reply, "city");
    const Json& providers = json_member(reply, "providers");
    // The type and city are read before this return, so a reply without a list still tells which
    // choice it answers.
    if (!providers.is_array()) return ranking;
    for (const Json& entry : providers)
        ranking.providers.push_back(provider_entry_from_json(entry));
    return ranking;
}

std::vector<std::string> city_names_from_json(const Json& reply) {
    std::vector<std::string> names;
    const Json& cities = json_member(reply, "cities");
    if (!cities.is_array()) return names;
    for (const Json& city : cities) {
        std::string name = display_member_text(city, "name");
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

ProviderDetail provider_detail_from_json(const Json& reply) {
    const Json& provider = json_member(reply, "provider");
    ProviderDetail detail{provider_entry_from_json(provider)};
    // Must follow the entry's own reading, because it overwrites the count and the averages with
    // those of `stats`. The id, name, rating and review count remain the provider's own. The
    // overwriting also happens when `stats` is absent.
    read_figures(detail.provider, json_member(provider, "stats"));
    return detail;
}

}  // namespace mrv
