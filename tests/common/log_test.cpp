// The program's log: its file's cap and older part, lines kept whole across threads, secrets
// blanked, and a disk that refuses writes.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "util/log.h"
#include "util/log_file.h"

namespace mrv {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// A missing file gives an empty list, which suits an older part that may not exist yet. getline
// drops the newline, so a last line without one looks like any other.
std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

fs::perms permissions(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

// Each test's own log file; the log goes back to the standard error stream alone afterwards.
class ProgramLogTest : public ::testing::Test {
protected:
    // The log is shared by the whole process. Without this, later tests could go on writing to a
    // file whose temporary folder is removed with this object.
    void TearDown() override { start_log({}); }
    // Entries are kept off the standard error stream, so what a test captures there comes from
    // log_shown_entry alone.
    void start(std::uintmax_t cap = LOG_CAP_BYTES) {
        start_log({.file = file, .entries_on_stderr = false, .cap = cap});
    }

    // dir comes first because file and terminal are built from it. The data folder is left for the
    // log to make, and terminal lies outside it, so removing that folder between rounds spares the
    // captured text.
    TempDir dir;
    fs::path file = dir.path() / "data" / LOG_FILE_NAME;
    fs::path terminal = dir.path() / "stderr.txt";
};

TEST(LogFileTest, NeitherPartOutgrowsTheCapAndTheNewestLinesAreKept) {
    TempDir dir;
    const fs::path path = dir.path() / LOG_FILE_NAME;
    const fs::path older = LogFile::older_part(path);
    constexpr std::uintmax_t cap = 100;
    LogFile log(path, cap);
    std::vector<std::string> written;
    for (int i = 0; i < 40; ++i) {
        // Lengths from 1 to 29 bytes, so that the cap falls inside lines and between them.
        written.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 28), '.'));
        ASSERT_TRUE(log.append(written.back()));
        EXPECT_LE(fs::file_size(path), cap) << i;
        if (fs::exists(older)) {
            EXPECT_LE(fs::file_size(older), cap) << i;
        }
    }
    // The two parts hold the newest lines, whole and in order, the older part first.
    std::vector<std::string> kept = lines_of(older);
    for (const std::string& line : lines_of(path)) kept.push_back(line);
    ASSERT_FALSE(kept.empty());
    ASSERT_LE(kept.size(), written.size());
    // kept must equal the tail of written of the same length, so a line lost, doubled or swapped
    // in the middle fails, while the loss of the oldest lines is allowed.
    EXPECT_EQ(kept, std::vector<std::string>(written.end() - static_cast<long>(kept.size()),
                                             written.end()));
    // Two entries, the file and its older part: no third generation and no temporary stays in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    EXPECT_EQ(permissions(path), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(permissions(older), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LogFileTest, GoesOnFromAnEarlierRunsFileAndCutsALineLongerThanTheCap) {
    TempDir dir;
    const fs::path path = dir.path() / LOG_FILE_NAME;
    test::write_file(path, std::string(90, 'e') + "\n");
    ::chmod(path.c_str(), 0644);  // an earlier version's file, readable by everyone
    LogFile log(path, 100);
    ASSERT_TRUE(log.append("12345678"));  // 9 bytes: fits beside the earlier 91
    // 91 and 9 bytes make exactly 100: reaching the cap is allowed, and the next line is the one
    // that moves the file to its older part.
    EXPECT_EQ(fs::file_size(path), 100u);
    EXPECT_EQ(permissions(path), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(log.append(std::string(500, 'x')));
    // The 500 characters are cut to 99 so that with the newline the line fills the cap of 100.
    EXPECT_EQ(read_file(path), std::string(99, 'x') + "\n");
    EXPECT_EQ(read_file(LogFile::older_part(path)), std::string(90, 'e') + "\n12345678\n");
}

TEST(LogFileTest, AFullOrReadOnlyDiskLosesLinesAndTheNextLineTriesAgain) {
    TempDir dir;
    const test::SmallDisk disk(dir.path() / "disk", 64);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path path = dir.path() / "disk" / LOG_FILE_NAME;
    LogFile log(path, LOG_CAP_BYTES);
    ASSERT_TRUE(log.append("before"));
    disk.fill();
    // The line has to be this long: "before" and its newline take 7 bytes of a memory page, and a
    // short line could still fit in the rest of it on a full tmpfs.
    EXPECT_FALSE(log.append(std::string(8192, 'f')));
    fs::remove(dir.path() / "disk" / "filler");
    EXPECT_TRUE(log.append("after"));
    // Even if part of the refused line was stored, "after" must begin a line of its own.
    EXPECT_EQ(lines_of(path).back(), "after");
    EXPECT_EQ(lines_of(path).front(), "before");

    // No folder can be made where a file is.
    test::write_file(dir.path() / "plain", "");
    LogFile nowhere(dir.path() / "plain" / LOG_FILE_NAME, LOG_CAP_BYTES);
    EXPECT_FALSE(nowhere.append("lost"));
}

TEST_F(ProgramLogTest, EntriesHaveTimeLevelCategoryAndOnePrintableLine) {
    start();
    const struct {
        LogCategory category;
        LogLevel level;
        std::string text;
        std::string shown;
    } cases[] = {
        {LogCategory::Engine, LogLevel::Info, "замер начат", "info engine: замер начат"},
        {LogCategory::Site, LogLevel::Warning, "GET /x:\nсбой\tсвязи",
         "warning site: GET /x: сбой связи"},
        {LogCategory::Update, LogLevel::Error, "a\x1b[2Jb", "error update: a\xEF\xBF\xBD[2Jb"},
        {LogCategory::Ui, LogLevel::Info, "", "info ui: "},
        {LogCategory::Agent, LogLevel::Info, std::string(3000, 'a'),
         "info agent: " + std::string(LOG_ENTRY_CHARS, 'a')},
    };
    for (const auto& c : cases) log_entry(c.category, c.level, c.text);
    const std::vector<std::string> lines = lines_of(file);
    // One line for each entry also shows that the line break inside the second text made no extra
    // one.
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].shown.substr(0, 40));
        std::smatch found;
        // match_continuous ties the match to the start of the line; the check after it compares
        // the whole rest, so nothing may follow the text.
        ASSERT_TRUE(
            std::regex_search(lines[i], found, stamp, std::regex_constants::match_continuous));
        EXPECT_EQ(lines[i].substr(static_cast<std::size_t>(found.length())), cases[i].shown);
    }
    EXPECT_EQ(permissions(file), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProgramLogTest, TheTerminalShowsEntriesWhenTheSetupSaysAndItsOwnFormAlways) {
    for (const bool entries_on_stderr : {true, false}) {
        SCOPED_TRACE(entries_on_stderr);
        fs::remove_all(file.parent_path());
        start_log({.file = file, .entries_on_stderr = entries_on_stderr});
        {
            const test::CapturedStderr captured(terminal);
            log_entry(LogCategory::Site, LogLevel::Warning, "an entry");
            log_shown_entry(LogCategory::Agent, LogLevel::Error, "an event", R"({"event":"x"})");
        }
        const std::vector<std::string> lines = lines_of(file);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].ends_with(" warning site: an entry")) << lines[0];
        EXPECT_TRUE(lines[1].ends_with(" error agent: an event")) << lines[1];
        // In the first round the terminal shows the plain entry exactly as the file has it, time
        // included. The second call shows its own form in both rounds and its entry form in
        // neither.
        EXPECT_EQ(read_file(terminal),
                  (entries_on_stderr ? lines[0] + "\n" : "") + R"({"event":"x"})" + "\n");
    }
}

TEST_F(ProgramLogTest, KnownSecretsNeverReachTheFileOrTheTerminal) {
    start();
    const std::string token = "tok-5f3a9c1e77b2";
    const std::string password = "pa$$ word";
    mask_in_log(token);
    mask_in_log(password);
    mask_in_log("abc");  // too short to blank: it would mangle ordinary words
    // Each occurrence becomes three stars, so the doubled token gives six. The first four
    // characters of the password stay, because a secret is blanked as a whole. In the last case
    // LOG_ENTRY_CHARS - 3 letters and three stars fill the limit exactly; cutting first would
    // leave three characters of the token that match nothing.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Bearer " + token, "Bearer ***"},
        {token + token + "/" + password, "******/***"},
        {"abc " + password.substr(0, 4), "abc pa$$"},
        // A secret that straddles the cut is blanked before the cut.
        {std::string(LOG_ENTRY_CHARS - 3, 'a') + token,
         std::string(LOG_ENTRY_CHARS - 3, 'a') + "***"},
    };
    for (const auto& c : cases) log_entry(LogCategory::Site, LogLevel::Info, c.text);
    {
        const test::CapturedStderr captured(terminal);
        log_shown_entry(LogCategory::Agent, LogLevel::Info, "agent " + token, "shown " + password);
    }
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(lines[i].ends_with("site: " + cases[i].shown)) << lines[i];
    EXPECT_TRUE(lines.back().ends_with("agent: agent ***")) << lines.back();
    EXPECT_EQ(read_file(terminal), "shown ***\n");
    const std::string all = read_file(file);
    // Looking for the ends of both secrets also finds one that was blanked in part; the start of
    // the password is in the file on purpose.
    EXPECT_EQ(all.find(token.substr(4)), std::string::npos);
    EXPECT_EQ(all.find("$$ word"), std::string::npos);
}

TEST_F(ProgramLogTest, ManyThreadsWriteWholeLinesInTheirOrder) {
    constexpr int threads = 16;
    // With 16 threads this makes 6400 lines of up to 168 bytes, about 1 MiB: far below the 4 MiB
    // cap, but enough to fill the 64 KiB one some sixteen times.
    constexpr int entries = 400;
    const std::string body(120, 'x');
    const std::regex whole(R"(\S+ info engine: t(\d+) n(\d+) x{120})");
    const std::regex shown(R"(shown t\d+ n\d+ x{120})");
    // Room for every line, then a cap that rotates many times while the threads write.
    for (const std::uintmax_t cap : {std::uintmax_t{4} << 20, std::uintmax_t{64} << 10}) {
        SCOPED_TRACE(cap);
        fs::remove_all(file.parent_path());
        start(cap);
        {
            const test::CapturedStderr captured(terminal);
            // Declared after captured, so destroyed first: the threads are joined before the
            // capture ends and none of their text escapes it.
            std::vector<std::jthread> writers;
            for (int t = 0; t < threads; ++t)
                writers.emplace_back([t, &body] {
                    for (int i = 0; i < entries; ++i) {
                        const std::string text = "t" + std::to_string(t) + " n" + std::to_string(i);
                        // Now and then an entry shown on the terminal in a form of its own.
                        if (i % 50 == 0)
                            log_shown_entry(LogCategory::Engine, LogLevel::Info, text + " " + body,
                                            "shown " + text + " " + body);
                        else
                            log_entry(LogCategory::Engine, LogLevel::Info, text + " " + body);
                    }
                });
        }
        std::vector<std::string> lines = lines_of(LogFile::older_part(file));
        for (const std::string& line : lines_of(file)) lines.push_back(line);
        // -1 lets number 0 pass. Numbers of one thread must rise but may skip, since rotation
        // drops old lines; nothing is asked of the order between threads.
        std::vector<int> last(threads, -1);
        for (const std::string& line : lines) {
            std::smatch found;
            ASSERT_TRUE(std::regex_match(line, found, whole)) << line;
            const auto t = static_cast<std::size_t>(std::stoi(found[1]));
            const int n = std::stoi(found[2]);
            EXPECT_GT(n, last[t]) << line;
            last[t] = n;
        }
        const std::vector<std::string> on_terminal = lines_of(terminal);
        // 400 / 50 gives 8 shown entries for each of the 16 threads, 128 in all, whatever the
        // file's rotation drops.
        EXPECT_EQ(on_terminal.size(), std::size_t{threads} * (entries / 50));
        for (const std::string& line : on_terminal)
            EXPECT_TRUE(std::regex_match(line, shown)) << line;
        EXPECT_LE(fs::file_size(file), cap);
        if (cap > (std::uintmax_t{1} << 20)) {
            EXPECT_EQ(lines.size(), std::size_t{threads} * entries);
        } else {
            EXPECT_LE(fs::file_size(LogFile::older_part(file)), cap);
        }
    }
}

TEST_F(ProgramLogTest, AFolderThatCannotBeMadeCostsOnlyTheFile) {
    test::write_file(dir.path() / "data", "a file where the folder would be");
    start();
    {
        const test::CapturedStderr captured(terminal);
        log_entry(LogCategory::Ui, LogLevel::Error, "nowhere to go");
        log_shown_entry(LogCategory::Agent, LogLevel::Info, "still shown", "still shown");
    }
    EXPECT_FALSE(fs::exists(file));
    // The lost entry is not sent to the terminal instead, and the shown form does not depend on
    // the file.
    EXPECT_EQ(read_file(terminal), "still shown\n");
}

}  // namespace
}  // namespace mrv
