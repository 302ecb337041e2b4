#pragma once
// The results of this computer in an SQLite database: one row per finished run, newest first.
// The window and the command line may write at the same time (WAL, a busy time-out).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "results/local_result.h"

struct sqlite3;

namespace mrv {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Damaged,  // not a database, or a damaged one
        Busy,     // another process held it longer than the time-out
        Newer,    // written by a newer program; left alone
        Failed,   // anything else: the disk, permissions
    };
    StoreError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class ResultStore {
public:
    // Opens the database at `path`, creating it and its folder, and brings its schema up to date.
    // Throws StoreError.
    explicit ResultStore(const std::filesystem::path& path);
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // Stores `result` (its id is ignored) and returns the new row's id.
    std::int64_t add(const LocalResult& result);
    // Notes that the site saved the result of row `id`, under `site_id` when it gave one.
    void mark_saved(std::int64_t id, const std::optional<std::string>& site_id);
    // Up to `limit` results after skipping `offset`, newest first.
    std::vector<LocalResult> list(int limit, int offset = 0) const;
    std::int64_t count() const;
    // Deletes every result.
    void clear();

    static constexpr int SCHEMA_VERSION = 3;

private:
    void migrate();
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_;
};

// What keeping one result came to.
struct KeptResult {
    std::int64_t id = 0;  // 0 when it could not be kept
    // Where a damaged database was moved before a new one took its place.
    std::optional<std::filesystem::path> moved_aside;
    std::string error;  // why it could not be kept; empty when it was
};

// Adds `result` to the database at `path`. A damaged database is moved aside as
// `<name>.broken-<now as YYYYMMDD-HHMMSS>` (with its journal files) and a new one started; a
// failure of any other kind leaves the file as it is. Never throws.
KeptResult keep_result(const std::filesystem::path& path, const LocalResult& result,
                       std::int64_t now);

// The results database in the data folder `data_dir`.
std::filesystem::path result_store_path(const std::filesystem::path& data_dir);

}  // namespace mrv
