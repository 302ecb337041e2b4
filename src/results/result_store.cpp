/*
 * Keeps finished runs in one SQLite file and reads them back newest first. Opening a ResultStore
 * creates or opens the file, switches it to WAL and brings its schema up to date, so the other
 * methods can rely on the full set of columns. Values pass through Statement, which binds and
 * reads them by number and turns SQLite's error codes into StoreError. The kind of that error
 * steers the callers: use_wal retries on Busy, and keep_result moves a Damaged file aside and
 * starts a new one.
 */
#include "results/result_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/responsiveness.h"
#include "platform/private_files.h"
#include "util/clock.h"
#include "util/paths.h"
#include "util/utf8.h"

namespace mrv {
namespace {

namespace fs = std::filesystem;

// Serves twice: as SQLite's own busy timeout for ordinary locks, and as the limit of the retry
// loop in use_wal, which that timeout does not cover.
constexpr int BUSY_TIMEOUT_MS = 5000;

// Each step brings the schema from its index to the next version; the first creates it. A new
// version appends a step and never changes an earlier one.
constexpr std::array<const char*, ResultStore::SCHEMA_VERSION> MIGRATIONS = {
    "CREATE TABLE results ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " measured_at INTEGER NOT NULL,"
    " download_mbps REAL NOT NULL, upload_mbps REAL NOT NULL,"
    " ping_ms REAL NOT NULL, jitter_ms REAL NOT NULL,"
    " loaded_download_median_ms REAL, loaded_download_p90_ms REAL,"
    " loaded_download_probes INTEGER NOT NULL DEFAULT 0,"
    " loaded_upload_median_ms REAL, loaded_upload_p90_ms REAL,"
    " loaded_upload_probes INTEGER NOT NULL DEFAULT 0,"
    " ip_family TEXT,"
    " server_id TEXT NOT NULL, server_name TEXT NOT NULL, server_url TEXT NOT NULL,"
    " connection_type TEXT NOT NULL, connection_name TEXT NOT NULL,"
    " program_version TEXT NOT NULL,"
    " site_saved INTEGER NOT NULL DEFAULT 0, site_id TEXT);"
    "CREATE INDEX results_newest_first ON results (measured_at DESC, id DESC);",
    // The interface a run left through and the bytes it moved; earlier rows have none.
    "ALTER TABLE results ADD COLUMN interface_name TEXT;"
    "ALTER TABLE results ADD COLUMN interface_kind TEXT;"
    "ALTER TABLE results ADD COLUMN link_mbps INTEGER;"
    "ALTER TABLE results ADD COLUMN local_address TEXT;"
    "ALTER TABLE results ADD COLUMN download_bytes INTEGER;"
    "ALTER TABLE results ADD COLUMN upload_bytes INTEGER;",
    // The spread of the latencies and responsiveness; rows from before have none (NULL, 0).
    "ALTER TABLE results ADD COLUMN loaded_download_min_ms REAL;"
    "ALTER TABLE results ADD COLUMN loaded_download_p99_ms REAL;"
    "ALTER TABLE results ADD COLUMN loaded_upload_min_ms REAL;"
    "ALTER TABLE results ADD COLUMN loaded_upload_p99_ms REAL;"
    "ALTER TABLE results ADD COLUMN ping_min_ms REAL;"
    "ALTER TABLE results ADD COLUMN ping_median_ms REAL;"
    "ALTER TABLE results ADD COLUMN ping_max_ms REAL;"
    "ALTER TABLE results ADD COLUMN ping_probes INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN rpm_idle REAL;"
    "ALTER TABLE results ADD COLUMN rpm_idle_probes INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN rpm_idle_confidence TEXT;"
    "ALTER TABLE results ADD COLUMN rpm_download REAL;"
    "ALTER TABLE results ADD COLUMN rpm_download_probes INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN rpm_download_confidence TEXT;"
    "ALTER TABLE results ADD COLUMN rpm_upload REAL;"
    "ALTER TABLE results ADD COLUMN rpm_upload_probes INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN rpm_upload_confidence TEXT;"
    "ALTER TABLE results ADD COLUMN tcp_download_srtt_ms REAL;"
    "ALTER TABLE results ADD COLUMN tcp_download_min_rtt_ms REAL;"
    "ALTER TABLE results ADD COLUMN tcp_download_samples INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN tcp_upload_srtt_ms REAL;"
    "ALTER TABLE results ADD COLUMN tcp_upload_min_rtt_ms REAL;"
    "ALTER TABLE results ADD COLUMN tcp_upload_samples INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN tcp_upload_retransmitted_percent REAL;",
};

// read_row fetches these by position, counted from 0, so the order is fixed and new columns go at
// the end. Because id takes position 0, which add does not bind, and bound parameters count from
// 1, a column has the same number in both: rpm_idle is 35 when read and 35 when bound.
constexpr char COLUMNS[] =
    "id, measured_at, download_mbps, upload_mbps, ping_ms, jitter_ms,"
    " loaded_download_median_ms, loaded_download_p90_ms, loaded_download_probes,"
    " loaded_upload_median_ms, loaded_upload_p90_ms, loaded_upload_probes, ip_family, server_id,"
    " server_name, server_url, connection_type, connection_name, program_version, site_saved,"
    " site_id, interface_name, interface_kind, link_mbps, local_address, download_bytes,"
    " upload_bytes,"
    " loaded_download_min_ms, loaded_download_p99_ms, loaded_upload_min_ms,"
    " loaded_upload_p99_ms, ping_min_ms, ping_median_ms, ping_max_ms, ping_probes,"
    " rpm_idle, rpm_idle_probes, rpm_idle_confidence, rpm_download, rpm_download_probes,"
    " rpm_download_confidence, rpm_upload, rpm_upload_probes, rpm_upload_confidence,"
    " tcp_download_srtt_ms, tcp_download_min_rtt_ms, tcp_download_samples, tcp_upload_srtt_ms,"
    " tcp_upload_min_rtt_ms, tcp_upload_samples, tcp_upload_retransmitted_percent";

// The columns of one responsiveness figure, from `first` on: the RPM, the probes, the confidence.
constexpr int RESPONSIVENESS_COLUMNS = 3;

// The low byte of an extended result code is its primary code, so the variants fall into the same
// case: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
StoreError::Kind kind_of(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return StoreError::Kind::Damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoreError::Kind::Busy;
        default:
            return StoreError::Kind::Failed;
    }
}

// sqlite3_errstr describes the code alone; the connection's own message adds the detail, such as
// the name of a missing column. Without a connection, as when opening could not even allocate one,
// that part is left out.
[[noreturn]] void fail(sqlite3* db, int code) {
    throw StoreError(kind_of(code), std::string("база результатов: ") + sqlite3_errstr(code) +
                                        (db ? std::string(" (") + sqlite3_errmsg(db) + ")" : ""));
}

void check(sqlite3* db, int code) {
    if (code != SQLITE_OK) fail(db, code);
}

// One prepared statement; values are bound, never spliced into the text.
class Statement {
public:
    // If preparing fails, the constructor throws and the destructor does not run; nothing leaks,
    // because SQLite leaves the statement null on an error.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        check(db_, sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, while the column readers below count from 0. Each bind
    // returns the statement, so that calls can be chained.
    Statement& bind(int index, std::int64_t value) {
        check(db_, sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, double value) {
        check(db_, sqlite3_bind_double(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite take its own copy. It is needed because add binds
        // temporary strings that are gone by the time the statement runs. An empty string is
        // stored as empty text, not as NULL.
        check(db_, sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                     SQLITE_TRANSIENT));
        return *this;
    }
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        // The value goes on to the overload for its own type; nothing inside becomes NULL, which
        // the maybe_ readers turn back into an empty optional.
        if (value) return bind(index, *value);
        check(db_, sqlite3_bind_null(stmt_, index));
        return *this;
    }

    // True while a row is there to read.
    bool step() {
        // Errors leave as exceptions, so false means that the rows have ended and not that reading
        // them failed.
        const int code = sqlite3_step(stmt_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        fail(db_, code);
    }
    void run() {
        while (step()) {
        }
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<std::int64_t> maybe_integer(int column) const {
        // SQLite converts NULL to 0 when asked for a number, so the type has to be looked at first
        // to tell a missing value from a real zero.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return integer(column);
    }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::optional<double> maybe_real(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return real(column);
    }
    // Texts are repaired as they are read: a row written by an older build, or by another
    // program, may hold bytes that are not UTF-8, and every way of showing it needs text.
    std::optional<std::string> maybe_text(int column) const {
        // The text is fetched before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then gives the size of the converted text. The explicit length also
        // keeps any zero bytes inside.
        const auto* text = sqlite3_column_text(stmt_, column);
        if (text == nullptr) return std::nullopt;
        return utf8_repaired(
            std::string(reinterpret_cast<const char*>(text),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))));
    }
    std::string text(int column) const { return maybe_text(column).value_or(""); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// The schema version the file holds; 0 for a new file.
std::int64_t stored_version(sqlite3* db) {
    // The table is looked up first, since selecting from a missing one would be an error and not
    // an empty answer. Both statements are finalized on return, so neither holds a read open when
    // migrate begins or commits its transaction.
    Statement table(db,
                    "SELECT count(*) FROM sqlite_master"
                    " WHERE type = 'table' AND name = 'schema_version'");
    // A count without grouping gives exactly one row, even for no matches, so the result needs no
    // test.
    table.step();
    if (table.integer(0) == 0) return 0;
    Statement read(db, "SELECT version FROM schema_version");
    return read.step() ? read.integer(0) : 0;
}

// Switching a new file to WAL needs it to itself, and SQLite does not wait for that with the busy
// handler (the switch begins as a reader, and a reader waiting to write could deadlock): when two
// programs open a new file at once, one of them waits here instead.
void use_wal(sqlite3* db) {
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
    for (;;) {
        try {
            // The statement is a temporary, finalized before the handler below runs, so each
            // attempt starts afresh.
            Statement(db, "PRAGMA journal_mode=WAL").run();
            return;
        } catch (const StoreError& error) {
            // Busy alone is worth another try. Other errors, a damaged file among them, go
            // straight to the caller, and so does Busy once the deadline has passed.
            if (error.kind() != StoreError::Kind::Busy ||
                std::chrono::steady_clock::now() > deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Takes three neighbouring columns in the order bind_responsiveness writes them. A NULL confidence
// leaves the field unset, and rows older than these columns read as no RPM with 0 probes.
Responsiveness read_responsiveness(const Statement& row, int first) {
    Responsiveness r;
    r.rpm = row.maybe_real(first);
    r.probes = static_cast<int>(row.integer(first + 1));
    if (const auto name = row.maybe_text(first + 2)) r.confidence = confidence_from_name(*name);
    return r;
}

// Binds one responsiveness figure's columns from `first` on.
void bind_responsiveness(Statement& insert, int first, const Responsiveness& r) {
    // `first` is a parameter number here and a column number in read_responsiveness; the two agree
    // because of how COLUMNS is laid out.
    insert.bind(first, r.rpm)
        .bind(first + 1, std::int64_t{r.probes})
        .bind(first + 2, r.confidence ? std::optional<std::string>(confidence_name(*r.confidence))
                                      : std::nullopt);
}

// Expects a statement that selects COLUMNS and stands on a row. The plain readers serve the NOT
// NULL columns, where no absence is possible, and the maybe_ readers those that may hold NULL.
LocalResult read_row(const Statement& row) {
    LocalResult r;
    r.id = row.integer(0);
    r.record.timestamp = row.integer(1);
    r.record.dl = row.real(2);
    r.record.ul = row.real(3);
    r.record.ping = row.real(4);
    r.record.jitter = row.real(5);
    // The braces fill the fields in order, probes first, although the table keeps the probes after
    // the two figures: hence 8, 6, 7. The minimum and the 99th percentile came with a later schema
    // step and are set further down.
    r.record.loaded_download = {static_cast<int>(row.integer(8)), row.maybe_real(6),
                                row.maybe_real(7)};
    r.record.loaded_upload = {static_cast<int>(row.integer(11)), row.maybe_real(9),
                              row.maybe_real(10)};
    if (const auto family = row.maybe_text(12)) r.record.ip_family = ip_family_from_name(*family);
    r.record.server_id = ServerId{row.text(13)};
    r.record.server = row.text(14);
    r.record.server_url = row.text(15);
    r.connection_type = row.text(16);
    r.connection_name = row.text(17);
    r.record.version = row.text(18);
    r.site_saved = row.integer(19) != 0;
    r.site_id = row.maybe_text(20);
    // The interface name decides whether the run has connection details at all: add writes it
    // whenever they exist, even when empty, and NULL otherwise.
    if (const auto name = row.maybe_text(21)) {
        const auto link = row.maybe_integer(23);
        // An interface kind this build does not know, or a NULL one, becomes Other, so the rest of
        // the connection is still shown.
        r.record.connection = ConnectionInfo{
            .name = *name,
            .kind = interface_kind_from_name(row.text(22)).value_or(InterfaceKind::Other),
            .link_mbps = link ? std::optional<int>(static_cast<int>(*link)) : std::nullopt,
            .local_address = row.text(24)};
    }
    // A count that does not fit is no count: SQLite keeps 64 signed bits.
    auto bytes = [&row](int column) {
        // Without the clamp a negative value would turn into a huge unsigned one: -1 would read as
        // 18446744073709551615. NULL, from rows older than the column, reads as 0.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, row.integer(column)));
    };
    r.record.data_used = {.download_bytes = bytes(25), .upload_bytes = bytes(26)};
    r.record.loaded_download.min = row.maybe_real(27);
    r.record.loaded_download.p99 = row.maybe_real(28);
    r.record.loaded_upload.min = row.maybe_real(29);
    r.record.loaded_upload.p99 = row.maybe_real(30);
    // Positional again, with the probes first: column 34, then the minimum, median and maximum
    // from 31 to 33.
    r.record.idle_ping = {static_cast<int>(row.integer(34)), row.maybe_real(31), row.maybe_real(32),
                          row.maybe_real(33)};
    r.record.responsiveness_idle = read_responsiveness(row, 35);
    r.record.responsiveness_download = read_responsiveness(row, 35 + RESPONSIVENESS_COLUMNS);
    r.record.responsiveness_upload = read_responsiveness(row, 35 + 2 * RESPONSIVENESS_COLUMNS);
    r.record.tcp_download = {static_cast<int>(row.integer(46)), row.maybe_real(44),
                             row.maybe_real(45)};
    r.record.tcp_upload = {static_cast<int>(row.integer(49)), row.maybe_real(47),
                           row.maybe_real(48), row.maybe_real(50)};
    return r;
}

// A byte count as SQLite keeps it.
std::int64_t stored_bytes(std::uint64_t bytes) {
    // Counts above 9223372036854775807 are stored as that number; a plain cast would make them
    // negative, and read_row would then show 0.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
}

// Moves the database and its journal files aside under one new name; returns that name.
fs::path move_aside(const fs::path& path, std::int64_t now) {
    // The first choice is the path plus ".broken-" and the time; if that is taken, "-2", "-3" and
    // so on are appended until a name is free. Thus two files set aside within the same stamp do
    // not replace each other.
    fs::path target = path;
    target += ".broken-" + file_stamp_utc(now);
    for (int n = 2; fs::exists(target); ++n) {
        target = path;
        target += ".broken-" + file_stamp_utc(now) + "-" + std::to_string(n);
    }
    // Throws when the database cannot be moved, and keep_result reports that. The journals below
    // follow on a best-effort basis, since either may be absent.
    fs::rename(path, target);
    // SQLite finds these files by the database's name. They have to leave with it, or the new
    // database made at the old path would meet the journal of the damaged one.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path journal = path;
        journal += suffix;
        fs::path journal_target = target;
        journal_target += suffix;
        std::error_code ignored;
        if (fs::exists(journal, ignored)) fs::rename(journal, journal_target, ignored);
    }
    return target;
}

}  // namespace

// The order of the steps matters. The busy timeout is set before anything can meet a lock, and WAL
// comes before migrate because the journal mode cannot be changed inside a transaction. If a step
// throws, db_ is already built and closes the connection.
ResultStore::ResultStore(const fs::path& path) : db_(nullptr, sqlite3_close) {
    // create_directories returns true when it made a folder, so an existing one keeps its
    // permissions. An error is not examined here: if the folder is still missing, opening the
    // database fails and reports it.
    std::error_code made;
    // The results are the user's alone, like the rest of the data folder (SQLite gives its
    // journal files the database's own mode).
    if (fs::create_directories(path.parent_path(), made)) make_private(path.parent_path());
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path_utf8(path).c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Taken over before the check, because SQLite usually hands out a handle even when opening
    // fails, and that handle must be closed too.
    db_.reset(db);
    check(db, code);
    make_private(path);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db, 1);
    use_wal(db);
    migrate();
}

ResultStore::~ResultStore() = default;

void ResultStore::migrate() {
    sqlite3* db = db_.get();
    // An up-to-date database is only read: opening it to list results takes no write lock.
    if (stored_version(db) == SCHEMA_VERSION) return;
    // IMMEDIATE: two programs opening a new file at once do not both create the tables.
    exec(db, "BEGIN IMMEDIATE");
    // The whole upgrade is one transaction, and SQLite's schema changes roll back like data. A
    // failure halfway leaves the file at its old version, ready for another attempt.
    try {
        // Read again under the lock: another program may have brought it up to date meanwhile.
        const std::int64_t version = stored_version(db);
        // A newer file is refused and left as it was, since this build cannot know what its
        // columns mean. keep_result does not move it aside either.
        if (version > SCHEMA_VERSION)
            throw StoreError(StoreError::Kind::Newer,
                             "база результатов создана более новой версией программы");
        // The stored version is also the index of the next step: a new file starts with
        // MIGRATIONS[0], and one at version 1 starts with MIGRATIONS[1], keeping its rows.
        for (auto v = version; v < SCHEMA_VERSION; ++v)
            exec(db, MIGRATIONS[static_cast<std::size_t>(v)]);
        // Emptied before the insert, so the table holds a single row, the one stored_version
        // reads. The table itself appears here at the first upgrade, which is why its absence
        // means version 0.
        exec(db,
             "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
             "DELETE FROM schema_version;");
        Statement(db, "INSERT INTO schema_version (version) VALUES (?)")
            .bind(1, std::int64_t{SCHEMA_VERSION})
            .run();
        exec(db, "COMMIT");
    } catch (...) {
        // Called directly and not through exec: SQLite may have rolled back by itself, and an
        // error from this call would replace the one being reported.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The id inside `result` is ignored; SQLite assigns a new one, which is returned. Adding the same
// result twice therefore makes two rows.
std::int64_t ResultStore::add(const LocalResult& result) {
    const ResultRecord& r = result.record;
    const auto family =
        r.ip_family ? std::optional<std::string>(ip_family_name(*r.ip_family)) : std::nullopt;
    // The names, the 50 placeholders and the bind numbers below must agree. The names follow
    // COLUMNS without id, so read_row can use the same numbers.
    Statement insert(
        db_.get(),
        "INSERT INTO results (measured_at, download_mbps, upload_mbps, ping_ms, jitter_ms,"
        " loaded_download_median_ms, loaded_download_p90_ms, loaded_download_probes,"
        " loaded_upload_median_ms, loaded_upload_p90_ms, loaded_upload_probes, ip_family,"
        " server_id, server_name, server_url, connection_type, connection_name,"
        " program_version, site_saved, site_id, interface_name, interface_kind, link_mbps,"
        " local_address, download_bytes, upload_bytes, loaded_download_min_ms,"
        " loaded_download_p99_ms, loaded_upload_min_ms, loaded_upload_p99_ms, ping_min_ms,"
        " ping_median_ms, ping_max_ms, ping_probes, rpm_idle, rpm_idle_probes, rpm_idle_confidence,"
        " rpm_download, rpm_download_probes, rpm_download_confidence, rpm_upload,"
        " rpm_upload_probes, rpm_upload_confidence, tcp_download_srtt_ms, tcp_download_min_rtt_ms,"
        " tcp_download_samples, tcp_upload_srtt_ms, tcp_upload_min_rtt_ms, tcp_upload_samples,"
        " tcp_upload_retransmitted_percent)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
        " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::optional<ConnectionInfo>& connection = r.connection;
    insert.bind(1, r.timestamp)
        .bind(2, r.dl)
        .bind(3, r.ul)
        .bind(4, r.ping)
        .bind(5, r.jitter)
        .bind(6, r.loaded_download.median)
        .bind(7, r.loaded_download.p90)
        .bind(8, std::int64_t{r.loaded_download.probes})
        .bind(9, r.loaded_upload.median)
        .bind(10, r.loaded_upload.p90)
        .bind(11, std::int64_t{r.loaded_upload.probes})
        .bind(12, family)
        .bind(13, r.server_id.json)
        .bind(14, r.server)
        .bind(15, r.server_url)
        .bind(16, result.connection_type)
        .bind(17, result.connection_name)
        .bind(18, r.version)
        .bind(19, std::int64_t{result.site_saved ? 1 : 0})
        .bind(20, result.site_id)
        .bind(21, connection ? std::optional<std::string>(connection->name) : std::nullopt)
        .bind(22, connection ? std::optional<std::string>(interface_kind_name(connection->kind))
                             : std::nullopt)
        .bind(23, connection && connection->link_mbps
                      ? std::optional<std::int64_t>(*connection->link_mbps)
                      : std::nullopt)
        .bind(24, connection ? std::optional<std::string>(connection->local_address) : std::nullopt)
        .bind(25, stored_bytes(r.data_used.download_bytes))
        .bind(26, stored_bytes(r.data_used.upload_bytes))
        .bind(27, r.loaded_download.min)
        .bind(28, r.loaded_download.p99)
        .bind(29, r.loaded_upload.min)
        .bind(30, r.loaded_upload.p99)
        .bind(31, r.idle_ping.min)
        .bind(32, r.idle_ping.median)
        .bind(33, r.idle_ping.max)
        .bind(34, std::int64_t{r.idle_ping.probes});
    // Three columns each, starting at 35, 38 and 41; the last ends at 43, which is why the TCP
    // figures go on from 44.
    bind_responsiveness(insert, 35, r.responsiveness_idle);
    bind_responsiveness(insert, 35 + RESPONSIVENESS_COLUMNS, r.responsiveness_download);
    bind_responsiveness(insert, 35 + 2 * RESPONSIVENESS_COLUMNS, r.responsiveness_upload);
    insert.bind(44, r.tcp_download.srtt_median_ms)
        .bind(45, r.tcp_download.min_rtt_ms)
        .bind(46, std::int64_t{r.tcp_download.samples})
        .bind(47, r.tcp_upload.srtt_median_ms)
        .bind(48, r.tcp_upload.min_rtt_ms)
        .bind(49, std::int64_t{r.tcp_upload.samples})
        .bind(50, r.tcp_upload.retransmitted_percent);
    insert.run();
    // The last row id belongs to this connection, so a row added by another program in between
    // does not change the answer.
    return sqlite3_last_insert_rowid(db_.get());
}

// Replaces whatever site id the row had, with NULL when the site gave none. An id that is no
// longer in the table changes nothing and is not an error.
void ResultStore::mark_saved(std::int64_t id, const std::optional<std::string>& site_id) {
    Statement(db_.get(), "UPDATE results SET site_saved = 1, site_id = ? WHERE id = ?")
        .bind(1, site_id)
        .bind(2, id)
        .run();
}

// Runs with the same time are ordered by id, the later one first, so pages have a settled order.
// list(20, 40) skips the 40 newest and returns up to 20 more; past the end the list is empty.
// SQLite takes a negative limit as no limit.
std::vector<LocalResult> ResultStore::list(int limit, int offset) const {
    Statement select(db_.get(), (std::string("SELECT ") + COLUMNS +
                                 " FROM results ORDER BY measured_at DESC, id DESC"
                                 " LIMIT ? OFFSET ?")
                                    .c_str());
    select.bind(1, std::int64_t{limit}).bind(2, std::int64_t{offset});
    std::vector<LocalResult> results;
    while (select.step()) results.push_back(read_row(select));
    return results;
}

std::int64_t ResultStore::count() const {
    Statement select(db_.get(), "SELECT count(*) FROM results");
    select.step();
    return select.integer(0);
}

void ResultStore::clear() {
    // The table stays, and AUTOINCREMENT does not hand out the removed ids again, so a late
    // mark_saved for a cleared run cannot touch a newer row.
    exec(db_.get(), "DELETE FROM results");
}

// Reports failure in the result instead of throwing standard exceptions, so a run can still be
// shown when it could not be kept. On success `id` is the new row; on failure it is 0 and `error`
// holds the message.
KeptResult keep_result(const fs::path& path, const LocalResult& result, std::int64_t now) {
    KeptResult kept;
    try {
        try {
            kept.id = ResultStore(path).add(result);
        } catch (const StoreError& error) {
            // Moving the file aside is right for damage alone. A busy or newer database is intact,
            // so its error goes to the outer handler and the file stays where it is.
            if (error.kind() != StoreError::Kind::Damaged) throw;
            // The failed ResultStore was a temporary and is already destroyed here, so this
            // program no longer holds the file open; Windows would otherwise refuse the rename.
            // The name is recorded before the second attempt, so the caller learns of it even if
            // that attempt fails.
            kept.moved_aside = move_aside(path, now);
            kept.id = ResultStore(path).add(result);
        }
    } catch (const std::exception& error) {
        kept.id = 0;
        kept.error = error.what();
    }
    return kept;
}

fs::path result_store_path(const fs::path& data_dir) {
    return data_dir / "results.sqlite";
}

}  // namespace mrv
