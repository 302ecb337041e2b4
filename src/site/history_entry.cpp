/*
 * Reads a history reply into entries. history_entries() checks the reply's shape first, and
 * get<HistoryEntry>() then makes the JSON library call from_json() for each list element.
 */
#include "site/history_entry.h"

#include "util/json_text.h"

namespace mrv {

void from_json(const Json& entry, HistoryEntry& measurement) {
    measurement.date = display_member_text(entry, "date");
    measurement.provider = display_member_text(entry, "provider");
    measurement.city = display_member_text(entry, "city");
    measurement.download = figure(entry, "download");
    measurement.upload = figure(entry, "upload");
    measurement.ping = figure(entry, "ping");
}

std::vector<HistoryEntry> history_entries(const Json& reply) {
    std::vector<HistoryEntry> entries;
    if (!reply.is_object()) return entries;
    const auto list = reply.find("measurements");
    // A missing list and one of another type end alike in an empty vector, so callers can't tell
    // them apart.
    if (list == reply.end() || !list->is_array()) return entries;
    for (const Json& entry : *list) entries.push_back(entry.get<HistoryEntry>());
    return entries;
}

}  // namespace mrv
