#pragma once
// JSON files that are replaced atomically and read without ever failing.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace mrv {

using Json = nlohmann::ordered_json;

// The settings-file text of `data`: two-space indent, ": " between name and value, non-ASCII
// characters as they are, no newline at the end. Throws nlohmann::json::type_error on text that
// is not valid UTF-8.
std::string json_file_text(const Json& data);

// Writes `data` to `path` through `path` + ".tmp", flushed to the disk and renamed over `path`, so
// that a reader sees the old file or the new one, never a part. Creates the folder if missing.
// Throws on any failure; `path` is then untouched (the temporary file may remain).
void atomic_write_json(const std::filesystem::path& path, const Json& data);

// The JSON object in `path`. A missing or unreadable file, invalid JSON or UTF-8, or any other
// top-level value gives `dflt`, or an empty object when `dflt` is null, empty or not an object.
Json read_json(const std::filesystem::path& path, const Json& dflt = nullptr);

}  // namespace mrv
