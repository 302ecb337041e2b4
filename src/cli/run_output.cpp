#include "cli/run_output.h"

#include <optional>
#include <vector>

#include "cli/report.h"
#include "site/result_record_json.h"
#include "util/clock.h"
#include "util/delimited.h"
#include "util/format.h"
#include "util/json_text.h"

namespace mrv::cli {
namespace {

// Units in the names, so that a column says what its figures are.
const std::vector<std::string> TABLE_HEADER = {"measured_at",
                                               "download_mbps",
                                               "upload_mbps",
                                               "ping_ms",
                                               "jitter_ms",
                                               "loaded_download_ms",
                                               "loaded_download_p90_ms",
                                               "loaded_download_probes",
                                               "loaded_upload_ms",
                                               "loaded_upload_p90_ms",
                                               "loaded_upload_probes",
                                               "ip_family",
                                               "server_id",
                                               "server",
                                               "server_url",
                                               "version"};

std::string decimal(double value) {
    return format_fixed(value, 2);
}

// An empty cell where the figure is null in JSON.
std::string decimal(const std::optional<double>& value) {
    return value ? decimal(*value) : std::string();
}

std::vector<std::string> table_row(const ResultRecord& record) {
    return {iso_utc(record.timestamp),
            decimal(record.dl),
            decimal(record.ul),
            decimal(record.ping),
            decimal(record.jitter),
            decimal(record.loaded_download.median),
            decimal(record.loaded_download.p90),
            std::to_string(record.loaded_download.probes),
            decimal(record.loaded_upload.median),
            decimal(record.loaded_upload.p90),
            std::to_string(record.loaded_upload.probes),
            record.ip_family ? ip_family_name(*record.ip_family) : "",
            record.server_id.json == "null" ? "" : record.server_id.json,
            record.server,
            record.server_url,
            record.version};
}

}  // namespace

Json run_json(const ResultRecord& record) {
    Json json = to_json(record);
    json["schema"] = OUTPUT_SCHEMA;
    return json;
}

std::string run_output(const ResultRecord& record, OutputFormat format, SpeedUnit unit) {
    switch (format) {
        case OutputFormat::Human:
            return summary(record, unit);
        case OutputFormat::Json:
        case OutputFormat::Jsonl:
            return json_output(run_json(record)) + "\n";
        case OutputFormat::Csv:
            return csv_row(TABLE_HEADER) + csv_row(table_row(record));
        case OutputFormat::Tsv:
            return tsv_row(TABLE_HEADER) + tsv_row(table_row(record));
    }
    return summary(record, unit);
}

}  // namespace mrv::cli
