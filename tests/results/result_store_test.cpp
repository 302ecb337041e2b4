// The results database on a real file: what goes in comes out, newest first and in pages;
// a damaged file is moved aside and a new one started; a newer program's file is left alone;
// two processes writing at once lose nothing.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "results/result_store.h"
#include "support/child_process.h"

namespace mrv {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, named after the test. It is wiped before the test and not
// after, so the files of the last run stay on disk to be looked at.
class ResultStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(MRV_TEST_WORK_DIR) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Rows left by an earlier run would upset the exact counts below, so the folder has to go
        // before it is made again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = result_store_path(dir_);
    }
    fs::path dir_;
    fs::path path_;
};

// A result with nearly every field set, for checking what survives a round trip. The site fields
// are left alone because mark_saved fills them in later, on a row that already exists.
LocalResult full_result() {
    LocalResult r;
    r.record.dl = 93.41;
    r.record.ul = 41.5;
    r.record.ping = 12.25;
    r.record.jitter = 1.5;
    // ServerId holds JSON text, so an id that is a string carries its own quotes.
    r.record.server_id = ServerId{"\"msk-1\""};
    r.record.server = "Москва, \"Ростелеком\"";
    r.record.server_url = "https://msk.example:8443";
    r.record.timestamp = 1'765'000'000;
    r.record.version = "2.1.0";
    r.record.loaded_download = {25, 48.5, 60.25};
    // 24 probes without a median or p90: the count must come back as 24 and the two figures as
    // absent, not as zero.
    r.record.loaded_upload = {24, std::nullopt, std::nullopt};
    r.record.ip_family = IpFamily::V6;
    r.record.loaded_download.min = 30.5;
    r.record.loaded_download.p99 = 91.75;
    r.record.idle_ping = {8, 11.0, 12.25, 14.5};
    r.record.responsiveness_idle = {20, 2400.0, Confidence::High};
    r.record.responsiveness_download = {27, 640.0, Confidence::Medium};
    r.record.responsiveness_upload = {3, std::nullopt, std::nullopt};
    r.record.tcp_download = {40, 48.5, 11.25, std::nullopt};
    r.record.tcp_upload = {44, 60.0, 11.5, 0.42};
    r.record.connection = ConnectionInfo{.name = "wlp2s0",
                                         .kind = InterfaceKind::Wifi,
                                         .link_mbps = 866,
                                         .local_address = "2001:db8::7"};
    // 5'000'000'000 is more than 32 bits can hold, so a narrower type anywhere on the way to the
    // file and back would change it.
    r.record.data_used = {.download_bytes = 5'000'000'000, .upload_bytes = 1'234};
    r.connection_type = "WIFI";
    r.connection_name = "Ростелеком";
    return r;
}

// The counterpart of full_result: the optional parts stay unset, so reading it back shows that
// absent values stay absent.
LocalResult bare_result(std::int64_t timestamp, double dl) {
    LocalResult r;
    r.record.timestamp = timestamp;
    r.record.dl = dl;
    r.connection_type = "ETHERNET";
    return r;
}

// Reads in binary mode so that the bytes can be compared exactly with those written. A file that
// cannot be opened gives an empty string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ResultStoreTest, KeepsEveryFieldAndListsNewestFirst) {
    ResultStore store(path_);
    const LocalResult full = full_result();
    const std::int64_t first = store.add(full);
    // A minute later than the first row, so it leads the list although it is not the last one
    // added. The expected order is second, third, first.
    const std::int64_t second = store.add(bare_result(full.record.timestamp + 60, 7.0));
    // Same second as the first: the later row comes first.
    const std::int64_t third = store.add(bare_result(full.record.timestamp, 8.0));
    // Only the first row is marked. The checks on listed[0] further down show that the mark did
    // not spread to another row.
    store.mark_saved(first, "m-981");

    const std::vector<LocalResult> listed = store.list(10);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, second);
    EXPECT_EQ(listed[1].id, third);
    EXPECT_EQ(listed[2].id, first);
    const LocalResult& back = listed[2];
    EXPECT_EQ(back.record.dl, full.record.dl);
    EXPECT_EQ(back.record.ul, full.record.ul);
    EXPECT_EQ(back.record.ping, full.record.ping);
    EXPECT_EQ(back.record.jitter, full.record.jitter);
    EXPECT_EQ(back.record.server_id, full.record.server_id);
    EXPECT_EQ(back.record.server, full.record.server);
    EXPECT_EQ(back.record.server_url, full.record.server_url);
    EXPECT_EQ(back.record.timestamp, full.record.timestamp);
    EXPECT_EQ(back.record.version, full.record.version);
    EXPECT_EQ(back.record.loaded_download, full.record.loaded_download);
    EXPECT_EQ(back.record.loaded_upload, full.record.loaded_upload);
    EXPECT_EQ(back.record.ip_family, IpFamily::V6);
    EXPECT_EQ(back.record.idle_ping, full.record.idle_ping);
    EXPECT_EQ(back.record.responsiveness_idle, full.record.responsiveness_idle);
    EXPECT_EQ(back.record.responsiveness_download, full.record.responsiveness_download);
    EXPECT_EQ(back.record.responsiveness_upload, full.record.responsiveness_upload);
    EXPECT_EQ(back.record.tcp_download, full.record.tcp_download);
    EXPECT_EQ(back.record.tcp_upload, full.record.tcp_upload);
    ASSERT_TRUE(back.record.connection);
    EXPECT_EQ(back.record.connection->name, "wlp2s0");
    EXPECT_EQ(back.record.connection->kind, InterfaceKind::Wifi);
    EXPECT_EQ(back.record.connection->link_mbps, 866);
    EXPECT_EQ(back.record.connection->local_address, "2001:db8::7");
    EXPECT_EQ(back.record.data_used.download_bytes, 5'000'000'000u);
    EXPECT_EQ(back.record.data_used.upload_bytes, 1'234u);
    EXPECT_FALSE(listed[0].record.connection);
    EXPECT_EQ(back.connection_type, "WIFI");
    EXPECT_EQ(back.connection_name, "Ростелеком");
    EXPECT_TRUE(back.site_saved);
    EXPECT_EQ(back.site_id, "m-981");
    EXPECT_FALSE(listed[0].site_saved);
    EXPECT_EQ(listed[0].site_id, std::nullopt);
    EXPECT_EQ(listed[0].record.ip_family, std::nullopt);

    // Another connection to the same file sees the same rows; clearing empties it.
    EXPECT_EQ(ResultStore(path_).count(), 3);
    // Cleared through the store that has been open since the start, then counted through a new
    // connection, so the deletion must have reached the file.
    store.clear();
    EXPECT_EQ(ResultStore(path_).count(), 0);
}

// The results are the user's alone: a folder the store makes is 0700, the database 0600, also
// one an older version left readable by everyone.
// Rows written before texts were checked may hold bytes that are not UTF-8; they read back
// repaired, so that every way of showing them (the history, JSON, CSV) has text to show.
TEST_F(ResultStoreTest, TextThatIsNotUtf8ReadsBackRepaired) {
    // Each text gets one byte that cannot stand where it does in UTF-8: E9 and C3 open sequences
    // that never continue, and FE and FF occur in no valid text.
    LocalResult damaged = full_result();
    damaged.record.server = "caf\xE9";
    damaged.record.server_url = "https://127.0.0.1:8443/\xFF";
    damaged.connection_name = "\xC3";
    damaged.record.version = "2.1.0\xFE";
    {
        // The block closes this store before the rows are read, so the texts come from the file
        // through a new connection.
        ResultStore store(path_);
        store.mark_saved(store.add(damaged), "m-\xFF");
    }
    const std::vector<LocalResult> listed = ResultStore(path_).list(1);
    ASSERT_EQ(listed.size(), 1u);
    // The UTF-8 form of U+FFFD, the replacement character. One bad byte becomes one such
    // character, and the good text before it stays.
    const std::string bad = "\xEF\xBF\xBD";
    EXPECT_EQ(listed[0].record.server, "caf" + bad);
    EXPECT_EQ(listed[0].record.server_url, "https://127.0.0.1:8443/" + bad);
    EXPECT_EQ(listed[0].connection_name, bad);
    EXPECT_EQ(listed[0].record.version, "2.1.0" + bad);
    EXPECT_EQ(listed[0].site_id, "m-" + bad);
    EXPECT_EQ(listed[0].record.server_id.json, damaged.record.server_id.json);
}

TEST_F(ResultStoreTest, TheDatabaseAndItsFolderAreTheUsersAlone) {
    const auto mode = [](const fs::path& path) {
        // The mask also covers the set-id and sticky bits, so the comparisons below demand exactly
        // 0700 and 0600.
        return fs::status(path).permissions() & fs::perms::all;
    };
    // SetUp has already made dir_ with ordinary permissions, so a folder that does not exist yet
    // is needed to see what the store itself creates.
    const fs::path fresh = dir_ / "new-folder" / "results.sqlite";
    ResultStore(fresh).add(full_result());
    EXPECT_EQ(mode(fresh.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(mode(fresh), fs::perms::owner_read | fs::perms::owner_write);

    ResultStore(path_).add(full_result());
    // Opens the file up to 0644. Using the store again must bring it back to 0600 and still list
    // the row.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    EXPECT_EQ(ResultStore(path_).list(10).size(), 1u);
    EXPECT_EQ(mode(path_), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ResultStoreTest, PagesOfFiftyCoverEveryRowOnce) {
    ResultStore store(path_);
    // Each row's dl is its index and its time rises with it, so newest first means dl runs from
    // 119 down to 0.
    for (int i = 0; i < 120; ++i) store.add(bare_result(1'700'000'000 + i, i));
    std::vector<double> seen;
    // The pages hold 50, 50 and 20 rows. A row skipped or repeated at a page boundary would change
    // the total or shift the sequence checked below.
    for (int offset = 0; offset < 150; offset += 50)
        for (const LocalResult& r : store.list(50, offset)) seen.push_back(r.record.dl);
    ASSERT_EQ(seen.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], 119 - i);
}

TEST_F(ResultStoreTest, ADamagedFileIsMovedAsideWholeAndANewOneStarted) {
    struct Case {
        const char* name;
        std::string content;
    };
    // A valid header followed by garbage where the schema's pages should be.
    std::string bad_pages = "SQLite format 3";
    // The magic string that opens an SQLite file is 16 bytes long and ends in a zero byte, which
    // appending the literal leaves out.
    bad_pages += '\0';
    bad_pages += std::string(4096 * 3, '\x5a');
    // The text fails at the first bytes of the file, while the second content gets past the magic
    // string and fails further in. Both must end the same way.
    for (const Case& c : {Case{"text", "это не база данных\n"}, Case{"pages", bad_pages}}) {
        SCOPED_TRACE(c.name);
        // Both rounds pass the same time and so expect the same name for the moved file; the first
        // round's copy must be gone before the second.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(path_, std::ios::binary) << c.content;

        // The last argument is the time that goes into the moved file's name: 1'765'000'000 is
        // 2025-12-06 05:46:40 UTC, hence 20251206-054640.
        const KeptResult kept = keep_result(path_, full_result(), 1'765'000'000);
        EXPECT_TRUE(kept.error.empty()) << kept.error;
        // An id of 0 means that nothing was kept, as the test with a newer program's file shows.
        EXPECT_NE(kept.id, 0);
        ASSERT_TRUE(kept.moved_aside);
        EXPECT_EQ(kept.moved_aside->filename(), "results.sqlite.broken-20251206-054640");
        EXPECT_EQ(file_text(*kept.moved_aside), c.content);
        // The new database takes over the original path and holds just the result that met the
        // damaged file.
        ResultStore fresh(path_);
        ASSERT_EQ(fresh.count(), 1);
        EXPECT_EQ(fresh.list(1)[0].record.server, full_result().record.server);
    }
}

// A file of the first version, as the program before the responsiveness figures wrote it.
void write_first_version(const fs::path& path) {
    // Written with the sqlite3 library directly, because a ResultStore would create the file with
    // today's columns.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE results ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, measured_at INTEGER NOT NULL,"
        " download_mbps REAL NOT NULL, upload_mbps REAL NOT NULL,"
        " ping_ms REAL NOT NULL, jitter_ms REAL NOT NULL,"
        " loaded_download_median_ms REAL, loaded_download_p90_ms REAL,"
        " loaded_download_probes INTEGER NOT NULL DEFAULT 0,"
        " loaded_upload_median_ms REAL, loaded_upload_p90_ms REAL,"
        " loaded_upload_probes INTEGER NOT NULL DEFAULT 0, ip_family TEXT,"
        " server_id TEXT NOT NULL, server_name TEXT NOT NULL, server_url TEXT NOT NULL,"
        " connection_type TEXT NOT NULL, connection_name TEXT NOT NULL,"
        " program_version TEXT NOT NULL, site_saved INTEGER NOT NULL DEFAULT 0, site_id TEXT);"
        "CREATE INDEX results_newest_first ON results (measured_at DESC, id DESC);"
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES (1);"
        "INSERT INTO results (measured_at, download_mbps, upload_mbps, ping_ms, jitter_ms,"
        " loaded_download_median_ms, loaded_download_p90_ms, loaded_download_probes,"
        " server_id, server_name, server_url, connection_type, connection_name,"
        " program_version, site_saved, site_id)"
        " VALUES (1765000000, 93.41, 41.5, 12.25, 1.5, 48.5, 60.25, 25, '\"msk-1\"',"
        " 'Москва', 'https://msk.example', 'WIFI', 'Ростелеком', '2.0.9', 1, 'm-7');";
    // One call runs all the statements in order: the table, its index, the version row and one
    // result.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The newer columns are added to a file of the first version; its rows keep every figure and
// have none of the new ones.
TEST_F(ResultStoreTest, AFileOfTheFirstVersionKeepsItsRows) {
    write_first_version(path_);
    ResultStore store(path_);
    store.add(full_result());
    const std::vector<LocalResult> listed = store.list(10);
    ASSERT_EQ(listed.size(), 2u);
    // Both rows carry the time 1'765'000'000, so their order rests on the id alone. Picking the
    // old row by its program version keeps these checks independent of that order.
    const LocalResult& old = listed[1].record.version == "2.0.9" ? listed[1] : listed[0];
    EXPECT_EQ(old.record.dl, 93.41);
    // The braces set the probes, the median and p90. The members left out keep their defaults, so
    // the comparison also fails if the old row gains a min or p99.
    EXPECT_EQ(old.record.loaded_download, (LoadedLatency{25, 48.5, 60.25}));
    EXPECT_EQ(old.record.server, "Москва");
    EXPECT_TRUE(old.site_saved);
    EXPECT_EQ(old.site_id, "m-7");
    // A default value here means that a column added later reads as absent for a row written
    // before it existed.
    EXPECT_EQ(old.record.idle_ping, PingSpread{});
    EXPECT_EQ(old.record.responsiveness_idle, Responsiveness{});
    EXPECT_EQ(old.record.responsiveness_download, Responsiveness{});
    EXPECT_EQ(old.record.tcp_upload, TcpFigures{});
    EXPECT_FALSE(old.record.connection);
    EXPECT_EQ(old.record.data_used.download_bytes, 0u);
    // Compares addresses, not contents, to take whichever row is not the old one.
    const LocalResult& added = &old == &listed[0] ? listed[1] : listed[0];
    EXPECT_EQ(added.record.responsiveness_idle, full_result().record.responsiveness_idle);
    ASSERT_TRUE(added.record.connection);
    EXPECT_EQ(added.record.connection->name, "wlp2s0");
    // Opened again, the file is up to date and keeps both.
    EXPECT_EQ(ResultStore(path_).count(), 2);
}

// Turns the file at `path` into one of schema `version`, whose last column was `last`: every
// column after it goes.
void roll_back(const fs::path& path, int version, const std::string& last) {
    // The asserts in this helper leave only the helper itself, so a caller has to check
    // HasFatalFailure before it relies on the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::vector<std::string> columns;
    sqlite3_stmt* names = nullptr;
    // Lists the columns in table order. Cutting after a given name gives an older schema only as
    // long as each version adds its columns at the end.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('results')", -1, &names,
                                 nullptr),
              SQLITE_OK);
    // Each name is copied at once, since SQLite's pointer is good only until the next step or
    // finalize. The statement is finished before the table is altered.
    while (sqlite3_step(names) == SQLITE_ROW)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
    sqlite3_finalize(names);
    const auto kept_last = std::find(columns.begin(), columns.end(), last);
    // Without this stop, a misspelt name would make the loop below step past the end of the
    // vector.
    ASSERT_NE(kept_last, columns.end()) << last;
    // SQLite drops one column per ALTER TABLE, so each gets its own statement. For version 1
    // everything after site_id goes, for version 2 everything after upload_bytes.
    for (auto column = std::next(kept_last); column != columns.end(); ++column)
        ASSERT_EQ(sqlite3_exec(db, ("ALTER TABLE results DROP COLUMN " + *column).c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << *column;
    const std::string set_version =
        "UPDATE schema_version SET version = " + std::to_string(version);
    // The stored number has to match the reduced columns, or the store would take the file for a
    // current one and not add them again.
    ASSERT_EQ(sqlite3_exec(db, set_version.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A file of each older schema gains the columns of the later ones and keeps every row, which
// reads back with what its version held and without the rest.
TEST_F(ResultStoreTest, AnOlderFileIsBroughtUpToDateWithEveryRow) {
    struct Case {
        int version;
        const char* last_column;
        bool has_connection;  // the interface and data columns came with version 2
    };
    // site_id is also the last column in the table that write_first_version creates, so the two
    // ways of making a version 1 file agree.
    for (const Case& c : {Case{1, "site_id", false}, Case{2, "upload_bytes", true}}) {
        SCOPED_TRACE(c.version);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Each temporary store closes at the end of its statement, so none is open when roll_back
        // changes the table. The bare row is 60 seconds later, which puts the full one at
        // listed[1].
        ResultStore(path_).add(full_result());
        ResultStore(path_).add(bare_result(1'765'000'060, 7.0));
        roll_back(path_, c.version, c.last_column);
        // A failed rollback leaves a file of no known version, and every check after it would
        // mislead.
        if (HasFatalFailure()) return;

        ResultStore store(path_);
        const std::vector<LocalResult> listed = store.list(10);
        ASSERT_EQ(listed.size(), 2u);
        const LocalResult& old = listed[1];
        EXPECT_EQ(old.record.server, full_result().record.server);
        // Only the median is compared: version 1 has no columns for min and p99, so the whole
        // struct would differ from full_result.
        EXPECT_EQ(old.record.loaded_download.median, full_result().record.loaded_download.median);
        EXPECT_EQ(old.record.connection.has_value(), c.has_connection);
        // Version 2 has the byte counts and must return 5'000'000'000; version 1 lacks them and
        // must read as 0.
        EXPECT_EQ(old.record.data_used.download_bytes,
                  c.has_connection ? full_result().record.data_used.download_bytes : 0u);
        EXPECT_EQ(old.record.idle_ping, PingSpread{});
        EXPECT_EQ(old.record.responsiveness_idle, Responsiveness{});
        EXPECT_EQ(old.record.tcp_download, TcpFigures{});
        LocalResult newer = full_result();
        // Later than both older rows, so list(1) returns this one. It shows that the columns added
        // by the upgrade can be written as well as read.
        newer.record.timestamp = 1'765'000'120;
        store.add(newer);
        EXPECT_EQ(store.count(), 3);
        const LocalResult newest = store.list(1)[0];
        ASSERT_TRUE(newest.record.connection);
        EXPECT_EQ(newest.record.connection->name, "wlp2s0");
        EXPECT_EQ(newest.record.responsiveness_download,
                  full_result().record.responsiveness_download);
        EXPECT_EQ(newest.record.tcp_upload, full_result().record.tcp_upload);
    }
}

TEST_F(ResultStoreTest, AFileOfANewerProgramIsLeftAsItIs) {
    ResultStore(path_).add(full_result());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    // Any number above the program's own schema version will do; the table itself stays as it was.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Unlike a damaged file, this one is refused: id 0, an error text for the user and nothing
    // moved aside, so the newer program can still use it.
    const KeptResult kept = keep_result(path_, full_result(), 1'765'000'000);
    EXPECT_EQ(kept.id, 0);
    EXPECT_FALSE(kept.moved_aside);
    EXPECT_NE(kept.error.find("более новой версией"), std::string::npos) << kept.error;
    // Looks in the folder too, in case a file was renamed without being reported in moved_aside.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("broken"), std::string::npos);
}

TEST_F(ResultStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int EACH = 300;
    std::vector<std::unique_ptr<test::ChildProcess>> writers;
    // Each writer gets the same database, its number of rows and its own tag, and sends its output
    // to files of its own.
    for (const char* tag : {"first", "second"})
        writers.push_back(std::make_unique<test::ChildProcess>(
            test::ChildRun{.program = MRV_RESULTS_WRITER_PATH,
                           .args = {path_.string(), std::to_string(EACH), tag},
                           .out_path = (dir_ / (std::string(tag) + ".out")).string(),
                           .err_path = (dir_ / (std::string(tag) + ".err")).string()}));
    // The waiting has a loop of its own so that both processes are running by then. Waiting inside
    // the loop above would run them one after the other.
    for (auto& writer : writers) EXPECT_EQ(writer->wait(), 0);
    // A writer could report a problem and still exit with 0, so both error outputs must be empty
    // as well.
    EXPECT_EQ(file_text(dir_ / "first.err") + file_text(dir_ / "second.err"), "");

    ResultStore store(path_);
    ASSERT_EQ(store.count(), 2 * EACH);
    // The count alone would miss a row stored twice in place of a lost one. 600 different pairs of
    // server and dl rule that out.
    std::set<std::pair<std::string, double>> seen;
    for (const LocalResult& r : store.list(2 * EACH)) seen.insert({r.record.server, r.record.dl});
    EXPECT_EQ(seen.size(), 2u * EACH);
}

}  // namespace
}  // namespace mrv
