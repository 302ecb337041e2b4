/*
 * Converts servers and their ids to JSON. An id is held as JSON text, so it keeps its type from
 * catalogue to output.
 */
#include "site/server_json.h"

#include "util/json_text.h"

namespace mrv {

ServerId server_id_of(const Json& entry) {
    if (!entry.is_object()) return {};
    const auto id = entry.find("id");
    // dump() keeps the quotes of a text id, which is how "12" and 12 stay distinct until
    // display_text() shows both as 12.
    return id == entry.end() ? ServerId{} : ServerId{id->dump()};
}

Json to_json(const ServerId& id) {
    // Parsing with exceptions off reports bad text as a discarded value, replaced here by null.
    Json value = Json::parse(id.json, nullptr, false);
    return value.is_discarded() ? Json() : value;
}

std::string display_text(const ServerId& id) {
    return display_text(to_json(id));
}

Json to_json(const Server& server) {
    Json json = Json::object();
    json["id"] = to_json(server.id);
    json["name"] = server.name;
    json["server"] = server.address;
    json["dl_url"] = server.download_path;
    json["ul_url"] = server.upload_path;
    json["ping_url"] = server.ping_path;
    json["sponsor"] = server.sponsor;
    json["sponsor_url"] = server.sponsor_url;
    json["ping"] = -1.0;
    json["jitter"] = -1.0;
    return json;
}

Json to_json(const std::vector<Server>& servers) {
    Json list = Json::array();
    for (const Server& server : servers) list.push_back(to_json(server));
    return list;
}

}  // namespace mrv
