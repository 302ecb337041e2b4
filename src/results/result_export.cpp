#include "results/result_export.h"

#include <cctype>
#include <string_view>

#include "site/result_record_json.h"
#include "util/clock.h"
#include "util/format.h"

namespace mrv {
namespace {

constexpr const char* CSV_HEADER[] = {"measured_at",      "download_mbps", "upload_mbps",
                                      "ping_ms",          "jitter_ms",     "loaded_download_ms",
                                      "loaded_upload_ms", "ip_family",     "server_id",
                                      "server",           "server_url",    "connection_type",
                                      "connection_name",  "version",       "site_saved",
                                      "site_id",          "interface",     "interface_kind",
                                      "link_mbps",        "local_address", "download_bytes",
                                      "upload_bytes"};

// Whether `text` is a plain decimal number, as the figures are written: "-12.50", "17".
bool is_number(const std::string& text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == digits) return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == fraction) return false;
    }
    return i == text.size();
}

// A spreadsheet program takes a cell that begins like this for a formula, and a server's name
// or a connection's name is anybody's text. A leading apostrophe makes it text to those programs;
// a number stays a number.
std::string spreadsheet_safe(const std::string& text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string::npos ||
        is_number(text))
        return text;
    return "'" + text;
}

std::string csv_field(const std::string& field) {
    const std::string text = spreadsheet_safe(field);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string decimal(double value) {
    return format_fixed(value, 2);
}

std::string decimal(const std::optional<double>& value) {
    return value ? decimal(*value) : std::string();
}

void add_row(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += csv_field(fields[i]);
    }
    out += "\r\n";
}

}  // namespace

std::string to_csv(const std::vector<LocalResult>& results) {
    std::string out;
    add_row(out, {std::begin(CSV_HEADER), std::end(CSV_HEADER)});
    for (const LocalResult& r : results) {
        const ResultRecord& rec = r.record;
        const std::optional<ConnectionInfo>& connection = rec.connection;
        add_row(out,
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
                 std::to_string(rec.data_used.upload_bytes)});
    }
    return out;
}

Json to_json(const LocalResult& result) {
    Json json = to_json(result.record);
    json["measured_at"] = iso_utc(result.record.timestamp);
    json["connection_type"] = result.connection_type;
    json["connection_name"] = result.connection_name;
    json["site_saved"] = result.site_saved;
    json["site_id"] = result.site_id ? Json(*result.site_id) : Json();
    return json;
}

Json to_json(const std::vector<LocalResult>& results) {
    Json list = Json::array();
    for (const LocalResult& r : results) list.push_back(to_json(r));
    return list;
}

}  // namespace mrv
