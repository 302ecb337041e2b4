#include "site/result_record_json.h"

namespace mrv {

Json to_json(const ResultRecord& record) {
    Json id = Json::parse(record.server_id.json, nullptr, false);
    if (id.is_discarded()) id = nullptr;
    Json json = Json::object();
    json["dl"] = record.dl;
    json["ul"] = record.ul;
    json["ping"] = record.ping;
    json["jitter"] = record.jitter;
    json["server_id"] = std::move(id);
    json["server"] = record.server;
    json["server_url"] = record.server_url;
    json["timestamp"] = record.timestamp;
    json["version"] = record.version;
    return json;
}

}  // namespace mrv
