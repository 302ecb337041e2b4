/*
 * Reads the provider and city from the site's reply and joins them, with the separator only when
 * both are non-empty.
 */
#include "site/geo.h"

#include "util/json_text.h"

namespace mrv {

void from_json(const Json& json, Geo& geo) {
    geo.provider_name = display_member_text(json, "provider_name");
    geo.city = display_member_text(json, "city");
}

std::string place_of(const Geo& geo) {
    if (geo.provider_name.empty()) return geo.city;
    if (geo.city.empty()) return geo.provider_name;
    return geo.provider_name + " · " + geo.city;
}

}  // namespace mrv
