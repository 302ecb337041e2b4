/*
 * Writes a result record as nested JSON. The overload for ResultRecord calls the smaller ones for
 * its parts, and an optional value that is empty is written as null, so its key stays present for
 * readers. The saved-measurement body and the share text are built from this same form.
 */
#include "site/result_record_json.h"

#include <cmath>
#include <cstdint>

#include "engine/responsiveness.h"
#include "site/server_json.h"

namespace mrv {
namespace {

// The null is deliberate: a zero would read as a measured value.
Json figure(const std::optional<double>& ms) {
    return ms ? Json(*ms) : Json();
}

}  // namespace

// The JSON library makes an object of a braced list only when each element is a pair that starts
// with a string; a pair of another shape would turn the whole value into an array.
Json to_json(const LoadedLatency& loaded) {
    return {{"median", figure(loaded.median)},
            {"p90", figure(loaded.p90)},
            {"probes", loaded.probes},
            {"min", figure(loaded.min)},
            {"p99", figure(loaded.p99)}};
}

Json to_json(const PingSpread& spread) {
    return {{"min", figure(spread.min)},
            {"median", figure(spread.median)},
            {"max", figure(spread.max)},
            {"probes", spread.probes}};
}

// A figure of 2309.6 is written as 2310.
Json to_json(const Responsiveness& responsiveness) {
    // Whole round trips: no script should read "2310.0" as more exact than it is.
    const Json rpm = responsiveness.rpm
                         ? Json(static_cast<std::int64_t>(std::llround(*responsiveness.rpm)))
                         : Json();
    // The figure and its confidence are separate optionals, so either may be null without the
    // other.
    return {
        {"rpm", rpm},
        {"probes", responsiveness.probes},
        {"confidence",
         responsiveness.confidence ? Json(confidence_name(*responsiveness.confidence)) : Json()}};
}

Json to_json(const TcpFigures& tcp) {
    return {{"srtt_median_ms", figure(tcp.srtt_median_ms)},
            {"min_rtt_ms", figure(tcp.min_rtt_ms)},
            {"retransmitted_percent", figure(tcp.retransmitted_percent)},
            {"samples", tcp.samples}};
}

// The statements follow the member order that the header lists, so a change here needs the same
// change there. measurement_body() and result_figures() look members up by these names, which
// makes a rename reach beyond this function.
Json to_json(const ResultRecord& record) {
    Json json = Json::object();
    json["dl"] = record.dl;
    json["ul"] = record.ul;
    json["ping"] = record.ping;
    json["jitter"] = record.jitter;
    // Goes through the ServerId overload, which parses the stored JSON text: an id of "12" remains
    // a text and 12 a number.
    json["server_id"] = to_json(record.server_id);
    json["server"] = record.server;
    json["server_url"] = record.server_url;
    json["timestamp"] = record.timestamp;
    json["version"] = record.version;
    json["loaded_latency"] = {{"download", to_json(record.loaded_download)},
                              {"upload", to_json(record.loaded_upload)}};
    json["ip_family"] = record.ip_family ? Json(ip_family_name(*record.ip_family)) : Json();
    // The key is written even for a run with no known interface, with null as its value.
    json["connection"] = record.connection ? to_json(*record.connection) : Json();
    json["data_used"] = {{"download_bytes", record.data_used.download_bytes},
                         {"upload_bytes", record.data_used.upload_bytes}};
    json["idle_ping"] = to_json(record.idle_ping);
    json["responsiveness"] = {{"idle", to_json(record.responsiveness_idle)},
                              {"download", to_json(record.responsiveness_download)},
                              {"upload", to_json(record.responsiveness_upload)}};
    json["tcp"] = {{"download", to_json(record.tcp_download)},
                   {"upload", to_json(record.tcp_upload)}};
    // Set before the loop so that a run without findings writes an empty array; otherwise the
    // member would be missing.
    json["limits"] = Json::array();
    for (const LimitFinding& finding : record.limits) json["limits"].push_back(to_json(finding));
    json["client_cpu_seconds_per_gb"] = {
        {"download", figure(record.client_cpu_seconds_per_gb.download)},
        {"upload", figure(record.client_cpu_seconds_per_gb.upload)}};
    return json;
}

Json to_json(const LimitFinding& finding) {
    return {{"code", limit_code_name(finding.code)}, {"text", finding.text}};
}

Json to_json(const ConnectionInfo& connection) {
    return {{"name", connection.name},
            {"kind", interface_kind_name(connection.kind)},
            {"link_mbps", connection.link_mbps ? Json(*connection.link_mbps) : Json()},
            {"local_address", connection.local_address}};
}

}  // namespace mrv
