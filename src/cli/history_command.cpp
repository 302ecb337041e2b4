/*
 * Prints the newest results kept on this computer to standard output as text, JSON or CSV.
 * history() fetches the whole list before it writes anything, so a store that cannot be read gives
 * a reason and a failure status, never half a listing.
 */
#include "cli/history_command.h"

#include <filesystem>
#include <iostream>

#include "cli/report.h"
#include "platform/private_files.h"
#include "results/result_export.h"
#include "results/result_store.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/json_text.h"
#include "util/utf8.h"

namespace mrv::cli {
namespace {

// "2026-12-15T22:14:19Z  ↓ 93.4 Мбит/с  ↑ 41.0 Мбит/с  пинг 12 мс  Москва"
std::string line_of(const LocalResult& result) {
    // The server name is stored text, so it passes through printable_text() before it reaches the
    // terminal.
    const ResultRecord& r = result.record;
    return iso_utc(r.timestamp) + "  ↓ " + format_speed(r.dl) + "  ↑ " + format_speed(r.ul) +
           "  пинг " + format_ms(r.ping) + " мс  " + printable_text(r.server) + "\n";
}

}  // namespace

int history(const std::filesystem::path& data_dir, const HistoryOptions& options) {
    std::vector<LocalResult> results;
    try {
        // The folder is prepared before the store is opened inside it; both steps sit in the try
        // so that either failure becomes a one-line reason.
        ensure_private_dir(data_dir);
        results = ResultStore(result_store_path(data_dir)).list(options.limit);
    } catch (const StoreError& error) {
        return fail(error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        return fail("папка данных недоступна: " + data_dir.string() + " (" +
                    error.code().message() + ")");
    }
    switch (options.format) {
        case HistoryFormat::Json:
            std::cout << json_output(to_json(results), 2) << std::endl;
            break;
        case HistoryFormat::Csv:
            std::cout << to_csv(results) << std::flush;
            break;
        case HistoryFormat::Text:
            // Only the text form says that there is nothing yet: a program reading JSON or CSV
            // must not meet a sentence in its input.
            if (results.empty()) std::cout << "На этом компьютере результатов пока нет.\n";
            for (const LocalResult& result : results) std::cout << line_of(result);
            break;
    }
    return 0;
}

}  // namespace mrv::cli
