#pragma once
// The history of the signed-in user's measurements on the site.

#include <string>
#include <vector>

#include "site/figure_text.h"
#include "util/json.h"

namespace mrv {

// One measurement saved in the user's account, as the site's history lists it.
struct HistoryEntry {
    std::string date;             // as the site writes it
    std::string provider, city;   // empty when the site sends none
    SiteFigure download, upload;  // Mbit/s
    SiteFigure ping;              // ms
    bool operator==(const HistoryEntry&) const = default;
};
// Any JSON value is an entry: what is not there is empty or zero.
void from_json(const Json& entry, HistoryEntry& measurement);

// The measurements of a history reply, newest first as the site orders them; none when it lists
// none.
std::vector<HistoryEntry> history_entries(const Json& reply);

}  // namespace mrv
