#pragma once
// The program's log: one line per entry, on the standard error stream where there is one and in
// a size-capped file in the data folder. Every writer of every thread goes through here, so that
// lines never run into one another and no secret the program knows reaches either place.
// Writing never throws and never fails the caller: a full disk costs the file its lines, no more.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mrv {

enum class LogCategory { Engine, Site, Update, Ui, Agent };
enum class LogLevel { Info, Warning, Error };

inline constexpr const char* LOG_FILE_NAME = "miravel.log";
// Each of the file and its older part ("miravel.log.1") stays within this.
inline constexpr std::uintmax_t LOG_CAP_BYTES = 1024 * 1024;
// An entry's text past this is cut: a site's error page would otherwise fill the file.
inline constexpr std::size_t LOG_ENTRY_CHARS = 2000;

struct LogSetup {
    std::filesystem::path file;     // none: no file
    bool entries_on_stderr = true;  // log_entry()'s lines on the standard error stream too
    std::uintmax_t cap = LOG_CAP_BYTES;
};

// Where the log goes from now on; until the first call, entries go to the standard error stream
// alone. Called at start, and by tests between their cases.
void start_log(const LogSetup& setup);

// An entry in the log's own form: "<UTC time> <level> <category>: <text>", the text printable
// (line breaks as spaces) and cut to LOG_ENTRY_CHARS.
void log_entry(LogCategory category, LogLevel level, const std::string& text);
// An entry its writer shows in a form of its own (the agent's text and JSON lines, the settings
// store's notices on a terminal): `shown` goes to the standard error stream as it is, where there
// is one, whatever the setup says; the file takes the entry in the form above.
void log_shown_entry(LogCategory category, LogLevel level, const std::string& text,
                     const std::string& shown);

// From now on `secret` (a token, key or password) is blanked out of every line. Values shorter
// than LOG_SECRET_CHARS are left alone: they would mangle ordinary words and protect nothing.
void mask_in_log(const std::string& secret);
inline constexpr std::size_t LOG_SECRET_CHARS = 4;

// "info", "warning", "error".
const char* log_level_name(LogLevel level);

}  // namespace mrv
