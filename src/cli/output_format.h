#pragma once
// The forms the one-shot command prints its result and its progress in, and the unit of speeds
// for people.

#include <optional>
#include <string_view>

namespace mrv::cli {

enum class OutputFormat { Human, Json, Jsonl, Csv, Tsv };
enum class ProgressFormat { Human, Jsonl };
enum class SpeedUnit { Mbit, Mbyte };

// The format of its command-line name ("human", "json", "jsonl", "csv", "tsv").
std::optional<OutputFormat> output_format_named(std::string_view name);
std::optional<ProgressFormat> progress_format_named(std::string_view name);
std::optional<SpeedUnit> speed_unit_named(std::string_view name);

// Whether the format is for programs: they get a failure as a JSON object on stdout too.
bool is_machine_format(OutputFormat format);

}  // namespace mrv::cli
