#include "site/result_record_json.h"

#include "site/server_json.h"

namespace mrv {
namespace {

Json figure(const std::optional<double>& ms) {
    return ms ? Json(*ms) : Json();
}

}  // namespace

Json to_json(const LoadedLatency& loaded) {
    return {
        {"median", figure(loaded.median)}, {"p90", figure(loaded.p90)}, {"probes", loaded.probes}};
}

Json to_json(const ResultRecord& record) {
    Json json = Json::object();
    json["dl"] = record.dl;
    json["ul"] = record.ul;
    json["ping"] = record.ping;
    json["jitter"] = record.jitter;
    json["server_id"] = to_json(record.server_id);
    json["server"] = record.server;
    json["server_url"] = record.server_url;
    json["timestamp"] = record.timestamp;
    json["version"] = record.version;
    json["loaded_latency"] = {{"download", to_json(record.loaded_download)},
                              {"upload", to_json(record.loaded_upload)}};
    json["ip_family"] = record.ip_family ? Json(ip_family_name(*record.ip_family)) : Json();
    json["connection"] = record.connection ? to_json(*record.connection) : Json();
    json["data_used"] = {{"download_bytes", record.data_used.download_bytes},
                         {"upload_bytes", record.data_used.upload_bytes}};
    return json;
}

Json to_json(const ConnectionInfo& connection) {
    return {{"name", connection.name},
            {"kind", interface_kind_name(connection.kind)},
            {"link_mbps", connection.link_mbps ? Json(*connection.link_mbps) : Json()},
            {"local_address", connection.local_address}};
}

}  // namespace mrv
