#pragma once
// Servers as the site's catalogue writes them, and as `--list --json` prints them: the members in
// the order readers have always seen (id, name, server, dl_url, ul_url, ping_url, sponsor,
// sponsor_url, ping, jitter; no ping or jitter measured yet, so both -1).

#include <string>
#include <vector>

#include "engine/server.h"
#include "util/json.h"

namespace mrv {

// The id member of a catalogue entry (null when it has none).
ServerId server_id_of(const Json& entry);
// The id as the site sent it (null for a text that is no JSON).
Json to_json(const ServerId& id);
// The id as a person reads it: a text as it is, a number written out, anything else empty. A
// catalogue may send one server's id as "12" one time and 12 the next.
std::string display_text(const ServerId& id);

Json to_json(const Server& server);
Json to_json(const std::vector<Server>& servers);

}  // namespace mrv
