#pragma once
// One measurement from the command line: the result printed for people or as JSON, and kept.

#include <optional>
#include <string>
#include <vector>

#include "cli/output_format.h"
#include "util/ip_family.h"

namespace mrv::cli {

struct MeasureOptions {
    // Base addresses of test servers; one is measured as given, several are probed and the
    // quickest measured, none means the best server of the site's catalogue.
    std::vector<std::string> addresses;
    std::optional<double> seconds;   // of each phase; nothing: the setting
    std::optional<int> threads;      // download connections of this run only
    std::optional<IpFamily> family;  // of every connection of this run; nothing: the setting
    std::optional<std::string> net_interface;  // "auto" or a name; nothing: the setting
    std::optional<std::string> source;         // the computer's own address to connect from
    OutputFormat format = OutputFormat::Human;
    SpeedUnit unit = SpeedUnit::Mbit;  // of the human output
    ProgressFormat progress = ProgressFormat::Human;
};

// Measures once against `site`'s catalogue or the given servers, prints the result and keeps it
// with the results of this computer. An interrupt (SIGINT, SIGTERM) cancels the run: status 130.
// Bad addresses: status 2; a run without a result: 1. With a machine format every failure is
// also a JSON line on stdout (run_error.h); progress events go to stderr.
int measure(const MeasureOptions& options, const std::string& site);

}  // namespace mrv::cli
