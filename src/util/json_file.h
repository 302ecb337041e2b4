#pragma once
// JSON files that are replaced atomically and read without ever failing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/json.h"

namespace mrv {

// The settings-file text of `data`: two-space indent, ": " between name and value, non-ASCII
// characters as they are, no newline at the end. Throws nlohmann::json::type_error on text that
// is not valid UTF-8.
std::string json_file_text(const Json& data);

// Writes `data` to `path` through a temporary file of this write's own beside it (created anew,
// readable by the owner alone), flushed to the disk and renamed over `path`, so that a reader sees
// the old file or the new one, never a part, also while other processes write `path` at once.
// Creates the folder if missing. Throws on any failure; `path` is then untouched and the
// temporary file removed.
void atomic_write_json(const std::filesystem::path& path, const Json& data);
// The temporary files beside `path` that writes of it (this version's or an earlier one's) have
// left there now; one left by a killed process is stale, a young one may be a write under way.
std::vector<std::filesystem::path> temporary_files(const std::filesystem::path& path);

// Files larger or nested deeper than this are not read: settings never come near, and writing a
// deeply nested value back would overflow the stack.
inline constexpr std::uintmax_t MAX_JSON_FILE_BYTES = 1024 * 1024;
inline constexpr int MAX_JSON_DEPTH = 64;

struct JsonFileRead {
    Json object;          // the file's object, or the fallback
    std::string problem;  // why the fallback was taken; empty when read, or when there is no file
    bool damaged_file = false;  // a regular file is there, but not one to read
};

// The JSON object in `path`. A missing file, anything but a regular file (a folder, a FIFO), one
// over the limits above, invalid JSON or UTF-8, or any other top-level value gives `dflt`, or an
// empty object when `dflt` is null, empty or not an object. Never blocks on a special file.
JsonFileRead read_json_file(const std::filesystem::path& path, const Json& dflt = nullptr);
Json read_json(const std::filesystem::path& path, const Json& dflt = nullptr);

}  // namespace mrv
