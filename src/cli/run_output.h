#pragma once
// The result of one run as the one-shot command prints it, in every output format.

#include <string>

#include "cli/output_format.h"
#include "engine/result_record.h"
#include "util/json.h"

namespace mrv::cli {

// The version of what the machine formats print; raised only when a field changes meaning.
inline constexpr int OUTPUT_SCHEMA = 1;

// The record as the site knows it, then "schema".
Json run_json(const ResultRecord& record);

// The whole output of a run, its last line ended: the summary for people (speeds in `unit`),
// the JSON record (json, jsonl: one line), or a header row and the run's row (csv, tsv; speeds
// in Mbit/s whatever `unit` says).
std::string run_output(const ResultRecord& record, OutputFormat format, SpeedUnit unit);

}  // namespace mrv::cli
