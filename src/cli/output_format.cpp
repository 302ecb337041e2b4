/*
 * Turns the words given for the output format, the progress format and the speed unit into enum
 * values, and tells the human format from the machine ones. Each lookup hands its own constant
 * table to one shared search, so a new word needs only a new row.
 */
#include "cli/output_format.h"

#include <utility>

namespace mrv::cli {
namespace {

// N is deduced from the table, so no count has to be kept in step. The match is exact: "JSON" or
// an empty name gives nullopt.
template <typename Value, std::size_t N>
std::optional<Value> named(const std::pair<std::string_view, Value> (&names)[N],
                           std::string_view name) {
    for (const auto& [text, value] : names)
        if (text == name) return value;
    return std::nullopt;
}

}  // namespace

std::optional<OutputFormat> output_format_named(std::string_view name) {
    static constexpr std::pair<std::string_view, OutputFormat> NAMES[] = {
        {"human", OutputFormat::Human},
        {"json", OutputFormat::Json},
        {"jsonl", OutputFormat::Jsonl},
        {"csv", OutputFormat::Csv},
        {"tsv", OutputFormat::Tsv}};
    return named(NAMES, name);
}

std::optional<ProgressFormat> progress_format_named(std::string_view name) {
    static constexpr std::pair<std::string_view, ProgressFormat> NAMES[] = {
        {"human", ProgressFormat::Human}, {"jsonl", ProgressFormat::Jsonl}};
    return named(NAMES, name);
}

std::optional<SpeedUnit> speed_unit_named(std::string_view name) {
    static constexpr std::pair<std::string_view, SpeedUnit> NAMES[] = {{"mbit", SpeedUnit::Mbit},
                                                                       {"mbyte", SpeedUnit::Mbyte}};
    return named(NAMES, name);
}

bool is_machine_format(OutputFormat format) {
    // A format added later counts as a machine one unless this test changes, and fail_run then
    // prints its failures as JSON on stdout.
    return format != OutputFormat::Human;
}

}  // namespace mrv::cli
