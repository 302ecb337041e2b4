/*
 * Renders one finished run as text in the chosen format. The record goes to the summary for
 * people, to a JSON object with the schema number added, or to a table of a header row and one
 * data row. The table's names and cells are two separate lists matched only by position, so they
 * have to change together. Figures that are absent become empty cells, which keeps them apart from
 * a measured zero.
 */
#include "cli/run_output.h"

#include <optional>
#include <vector>

#include "cli/report.h"
#include "engine/responsiveness.h"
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
                                               "version",
                                               "loaded_download_min_ms",
                                               "loaded_download_p99_ms",
                                               "loaded_upload_min_ms",
                                               "loaded_upload_p99_ms",
                                               "ping_min_ms",
                                               "ping_median_ms",
                                               "ping_max_ms",
                                               "rpm_idle",
                                               "rpm_idle_probes",
                                               "rpm_idle_confidence",
                                               "rpm_download",
                                               "rpm_download_probes",
                                               "rpm_download_confidence",
                                               "rpm_upload",
                                               "rpm_upload_probes",
                                               "rpm_upload_confidence",
                                               "tcp_download_srtt_ms",
                                               "tcp_download_min_rtt_ms",
                                               "tcp_upload_srtt_ms",
                                               "tcp_upload_min_rtt_ms",
                                               "tcp_upload_retransmitted_percent"};

// Two decimals whatever the size, so 0.4 becomes "0.40".
std::string decimal(double value) {
    return format_fixed(value, 2);
}

// An empty cell where the figure is null in JSON.
std::string decimal(const std::optional<double>& value) {
    // The dereferenced value is a plain double, so this calls the overload above and not itself. A
    // zero gives "0.00", a missing figure an empty cell.
    return value ? decimal(*value) : std::string();
}

// Round trips a minute are whole numbers.
std::string whole(const std::optional<double>& value) {
    return value ? format_fixed(*value, 0) : std::string();
}

// Three cells in the order the header repeats for idle, download and upload: figure, probe count,
// confidence. The count is written even without a figure, so a measurement with no probes gives an
// empty cell, "0" and an empty cell.
std::vector<std::string> responsiveness_cells(const Responsiveness& responsiveness) {
    return {whole(responsiveness.rpm), std::to_string(responsiveness.probes),
            responsiveness.confidence ? confidence_name(*responsiveness.confidence) : ""};
}

// Builds the cells in the order of TABLE_HEADER: 23 listed directly, then 3 groups of 3 for
// responsiveness, then 5 for TCP, which makes 37, the number of names in the header. Nothing
// checks this at run time, and a cell added or moved on one side alone would put later figures
// under the wrong names. New columns at the end leave the positions of the present ones unchanged.
std::vector<std::string> table_row(const ResultRecord& record) {
    // The id is kept as JSON text, so a missing one reads "null" and is turned into an empty cell;
    // other ids are copied as they stand. A missing address family is an empty cell too.
    std::vector<std::string> row = {iso_utc(record.timestamp),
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
                                    record.version,
                                    decimal(record.loaded_download.min),
                                    decimal(record.loaded_download.p99),
                                    decimal(record.loaded_upload.min),
                                    decimal(record.loaded_upload.p99),
                                    decimal(record.idle_ping.min),
                                    decimal(record.idle_ping.median),
                                    decimal(record.idle_ping.max)};
    // Idle, download, upload: the order of the rpm_ columns. Each round adds three cells, taking
    // the row from 23 to 32.
    for (const Responsiveness* r : {&record.responsiveness_idle, &record.responsiveness_download,
                                    &record.responsiveness_upload}) {
        const std::vector<std::string> cells = responsiveness_cells(*r);
        row.insert(row.end(), cells.begin(), cells.end());
    }
    // Both directions give their round-trip times, but only the upload has a retransmission
    // column, the last of the 37.
    row.insert(
        row.end(),
        {decimal(record.tcp_download.srtt_median_ms), decimal(record.tcp_download.min_rtt_ms),
         decimal(record.tcp_upload.srtt_median_ms), decimal(record.tcp_upload.min_rtt_ms),
         decimal(record.tcp_upload.retransmitted_percent)});
    return row;
}

}  // namespace

// Also used for the "result" progress event, so a change here alters both outputs.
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
            // One run is one record, so json and jsonl come out the same. The serialised text has
            // no line end of its own, so it is added here.
            return json_output(run_json(record)) + "\n";
        case OutputFormat::Csv:
            // The header comes with every run, so outputs of several runs joined in one file
            // repeat it. The unit is not passed on, as the column names fix it.
            return csv_row(TABLE_HEADER) + csv_row(table_row(record));
        case OutputFormat::Tsv:
            return tsv_row(TABLE_HEADER) + tsv_row(table_row(record));
    }
    // The switch covers all five formats; only a value outside the enum gets here.
    return summary(record, unit);
}

}  // namespace mrv::cli
