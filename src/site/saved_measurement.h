#pragma once
// The site's answer to saving a measurement: the id that names the result's page, the provider
// and city the site attributes it to, and its comment on the figures.

#include <optional>
#include <string>

#include "util/json.h"

namespace mrv {

struct SavedMeasurement {
    // The measurement's id as it appears in the page's address; nothing while the site has not
    // given a usable one (missing, empty, zero, or of no id's type).
    std::optional<std::string> id;
    std::string provider;
    std::string city;
    std::string assessment;  // the reply's assessment.text
    bool operator==(const SavedMeasurement&) const = default;
};

// Members of another type than expected count as absent, and a reply that is no object as an
// empty answer, so nothing here throws for what the site sends.
void from_json(const Json& json, SavedMeasurement& saved);

}  // namespace mrv
