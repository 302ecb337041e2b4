#pragma once
// The kept results for other programs: CSV (RFC 4180: UTF-8, a header row, quoting where a field
// needs it, CRLF line ends, dot decimals, ISO 8601 times in UTC; a text that a spreadsheet would
// take for a formula starts with an apostrophe) and JSON.

#include <string>
#include <vector>

#include "results/local_result.h"
#include "util/json.h"

namespace mrv {

std::string to_csv(const std::vector<LocalResult>& results);

// The record as `--json` prints it, then "measured_at" (ISO 8601), "connection_type",
// "connection_name", "site_saved" and "site_id".
Json to_json(const LocalResult& result);
Json to_json(const std::vector<LocalResult>& results);

}  // namespace mrv
