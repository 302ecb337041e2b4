/*
 * Turns kept results into CSV text or JSON for other programs. The CSV path writes one header row
 * and then one row a result, with each value formatted here and handed to csv_row as text. The
 * JSON path takes the record's own object and adds what this computer knows about the run; the
 * list form calls the single form for each result.
 */
#include "results/result_export.h"

#include "site/result_record_json.h"
#include "util/clock.h"
#include "util/delimited.h"
#include "util/format.h"

namespace mrv {
namespace {

// Matched to the cells in to_csv by position alone: 25 names, 25 cells. A new column must go into
// the same place in both, or the later values land under the wrong names.
constexpr const char* CSV_HEADER[] = {"measured_at",      "download_mbps", "upload_mbps",
                                      "ping_ms",          "jitter_ms",     "loaded_download_ms",
                                      "loaded_upload_ms", "ip_family",     "server_id",
                                      "server",           "server_url",    "connection_type",
                                      "connection_name",  "version",       "site_saved",
                                      "site_id",          "interface",     "interface_kind",
                                      "link_mbps",        "local_address", "download_bytes",
                                      "upload_bytes",     "rpm_idle",      "rpm_download",
                                      "rpm_upload"};

std::string decimal(double value) {
    return format_fixed(value, 2);
}

// A missing figure becomes an empty cell, which keeps it apart from a measured zero, written as
// 0.00.
std::string decimal(const std::optional<double>& value) {
    return value ? decimal(*value) : std::string();
}

// Round trips a minute are whole numbers.
std::string whole(const std::optional<double>& value) {
    return value ? format_fixed(*value, 0) : std::string();
}

}  // namespace

// The header is written before the loop, so an empty list still gives a table with its column
// names.
std::string to_csv(const std::vector<LocalResult>& results) {
    std::string out;
    out += csv_row({std::begin(CSV_HEADER), std::end(CSV_HEADER)});
    for (const LocalResult& r : results) {
        const ResultRecord& rec = r.record;
        const std::optional<ConnectionInfo>& connection = rec.connection;
        // The server id is raw JSON text, so an absent one reads "null" and is blanked here. A run
        // without connection details leaves its four interface cells empty, but the row keeps its
        // full width.
        out += csv_row(
            {iso_utc(rec.timestamp),
             decimal(rec.dl),
             decimal(rec.ul),
             decimal(rec.ping),
             decimal(rec.jitter),
             decimal(rec.loaded_download.median),
             decimal(rec.loaded_upload.median),
             rec.ip_family ? ip_family_name(*rec.ip_family) : "",
             rec.server_id.json == "null" ? "" : rec.server_id.json,
             rec.server,
             rec.server_url,
             r.connection_type,
             r.connection_name,
             rec.version,
             r.site_saved ? "1" : "0",
             r.site_id.value_or(""),
             connection ? connection->name : "",
             connection ? interface_kind_name(connection->kind) : "",
             connection && connection->link_mbps ? std::to_string(*connection->link_mbps) : "",
             connection ? connection->local_address : "",
             std::to_string(rec.data_used.download_bytes),
             std::to_string(rec.data_used.upload_bytes),
             whole(rec.responsiveness_idle.rpm),
             whole(rec.responsiveness_download.rpm),
             whole(rec.responsiveness_upload.rpm)});
    }
    return out;
}

Json to_json(const LocalResult& result) {
    Json json = to_json(result.record);
    json["measured_at"] = iso_utc(result.record.timestamp);
    json["connection_type"] = result.connection_type;
    json["connection_name"] = result.connection_name;
    json["site_saved"] = result.site_saved;
    // An absent id still gets its key, with an empty Json as the value, so readers find the same
    // keys in each result.
    json["site_id"] = result.site_id ? Json(*result.site_id) : Json();
    return json;
}

Json to_json(const std::vector<LocalResult>& results) {
    // Made an array at once, so that no results give [] and not null.
    Json list = Json::array();
    for (const LocalResult& r : results) list.push_back(to_json(r));
    return list;
}

}  // namespace mrv
