#pragma once
// `miravel-cli history`: the results kept on this computer, for people, as JSON or as CSV.

#include <filesystem>

namespace mrv::cli {

enum class HistoryFormat { Text, Json, Csv };

struct HistoryOptions {
    HistoryFormat format = HistoryFormat::Text;
    int limit = 50;  // the newest this many
};

// Prints the kept results of the data folder `data_dir`, newest first. A database that cannot be
// read: status 1 and the reason.
int history(const std::filesystem::path& data_dir, const HistoryOptions& options);

}  // namespace mrv::cli
