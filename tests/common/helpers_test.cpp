// The helpers under the settings store: JSON files, the data folder, resources, the clock and
// the network type.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/executable_dir.h"
#include "platform/network_interfaces.h"
#include "site/network_type.h"
#include "test_env.h"
#include "util/ascii.h"
#include "util/clock.h"
#include "util/hex.h"
#include "util/json_file.h"
#include "util/json_text.h"
#include "util/paths.h"
#include "util/percent_encoding.h"
#include "util/utf8.h"

namespace mrv {
namespace {

using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// --- read_json ---------------------------------------------------------------------------------

TEST(ReadJsonTest, AnythingButAnObjectGivesTheDefault) {
    const Json fallback = {{"theme", "Тёмная"}};
    const struct {
        const char* name;
        std::optional<std::string> content;  // nothing: no file at all
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"array", "[1, 2]"},
        {"text", R"("x")"},
        {"number", "3"},
        {"null", "null"},
        {"cut off", R"({"a": [1, 2)"},
        {"invalid UTF-8 in a text", "{\"a\": \"\xFF\"}"},
        {"overlong UTF-8", "{\"a\": \"\xC0\xAF\"}"},
        {"trailing garbage", R"({"a": 1} x)"},
        {"two objects", R"({"a": 1}{"b": 2})"},
        {"comment", "{\"a\": 1 /* no */}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path file = dir.path() / "data.json";
        if (c.content) write_file(file, *c.content);
        EXPECT_EQ(read_json(file, fallback), fallback);
        EXPECT_EQ(read_json(file), Json::object());
        EXPECT_EQ(read_json(file, Json::object()), Json::object());
        // A default that is not an object is not handed back: [1] gives {} instead, so the caller
        // gets an object even after a failed read with an unfit default.
        EXPECT_EQ(read_json(file, Json::array({1})), Json::object());
    }
}

TEST(ReadJsonTest, FolderInsteadOfFileGivesTheDefault) {
    const TempDir dir;
    fs::create_directory(dir.path() / "data.json");
    EXPECT_EQ(read_json(dir.path() / "data.json", {{"a", 1}}), (Json{{"a", 1}}));
}

TEST(ReadJsonTest, ObjectIsReturnedInFileOrder) {
    const TempDir dir;
    const fs::path file = dir.path() / "data.json";
    write_file(file, "{\"z\": 1, \"a\": {\"n\": null}, \"тема\": \"Светлая\", \"e\": []}");
    const Json read = read_json(file, {{"unused", true}});
    // Comparing the dumped text makes key order count: z stays ahead of a as in the file, where
    // sorted keys would put a first.
    EXPECT_EQ(read.dump(), R"({"z":1,"a":{"n":null},"тема":"Светлая","e":[]})");
}

// --- atomic_write_json -------------------------------------------------------------------------

TEST(AtomicWriteJsonTest, WritesTheSettingsFileFormat) {
    const TempDir dir;
    const fs::path file = dir.path() / "new" / "folder" / "config.json";
    Json data = {{"theme", "Тёмная"},
                 {"threads", 32},
                 {"ratio", 0.5},
                 {"quote", "a\"b\\c\nd"},
                 {"update_cache",
                  {{"version", "2.2.0"},
                   {"notes", {"один", "two"}},
                   {"empty_object", Json::object()},
                   {"empty_list", Json::array()},
                   {"nested", {{"flag", false}, {"none", nullptr}}}}}};
    atomic_write_json(file, data);

    // The comparison is byte for byte: an indent of two spaces, keys in the order given, Cyrillic
    // left unescaped, empty containers closed on the same line and no newline after the last
    // brace.
    EXPECT_EQ(read_file(file),
              "{\n"
              "  \"theme\": \"Тёмная\",\n"
              "  \"threads\": 32,\n"
              "  \"ratio\": 0.5,\n"
              "  \"quote\": \"a\\\"b\\\\c\\nd\",\n"
              "  \"update_cache\": {\n"
              "    \"version\": \"2.2.0\",\n"
              "    \"notes\": [\n"
              "      \"один\",\n"
              "      \"two\"\n"
              "    ],\n"
              "    \"empty_object\": {},\n"
              "    \"empty_list\": [],\n"
              "    \"nested\": {\n"
              "      \"flag\": false,\n"
              "      \"none\": null\n"
              "    }\n"
              "  }\n"
              "}");
    EXPECT_EQ(temporary_files(file), std::vector<fs::path>());
    EXPECT_EQ(read_json(file), data);
}

// A temporary file beside the target may be another process's write under way: a write goes
// through one of its own and leaves that one alone.
TEST(AtomicWriteJsonTest, ReplacesAnExistingFileAndLeavesOtherTemporariesAlone) {
    const TempDir dir;
    const fs::path file = dir.path() / "config.json";
    // The old text is far longer than the new one. Writing over it in place without truncating
    // would leave its end behind the closing brace.
    write_file(file, R"({"old": "a much longer old content that must not leave a tail"})");
    const fs::path other = dir.path() / "config.json.tmp";
    write_file(other, "another write under way");

    atomic_write_json(file, {{"new", 1}});
    EXPECT_EQ(read_file(file), "{\n  \"new\": 1\n}");
    EXPECT_EQ(read_file(other), "another write under way");
    EXPECT_EQ(temporary_files(file), std::vector<fs::path>{other});
}

// Files larger than `bytes` cannot be written while it lives, as on a disk that is full.
class FileSizeLimit {
public:
    // Lowers the soft limit alone and keeps the hard one as it was read, because a process without
    // privileges may raise its soft limit again only up to the hard one. The limit holds for the
    // whole process, so other threads' writes are bound by it too.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Without this the system stops the process instead of failing the write.
        quiet_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    // The limit goes back first and the signal's handler second, so at no moment here is the limit
    // low while SIGXFSZ has its former action, which by default ends the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, quiet_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*quiet_)(int) = SIG_DFL;
};

TEST(AtomicWriteJsonTest, FailureLeavesThePreviousFileUntouched) {
    const struct {
        const char* name;
        Json data;
        // RLIM_INFINITY leaves the size unbounded, so in that case the text alone must make the
        // write fail; with 100 bytes the 4096 characters of valid text fail while being written.
        rlim_t file_size_limit;
    } cases[] = {
        {"text cut off by the system", {{"a", std::string(4096, 'x')}}, 100},
        {"text that is not UTF-8", {{"a", "\xFF\xFE"}}, RLIM_INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path file = dir.path() / "config.json";
        const std::string previous = "{\n  \"a\": 1\n}";
        write_file(file, previous);

        {
            const FileSizeLimit limit(c.file_size_limit);
            EXPECT_ANY_THROW(atomic_write_json(file, c.data));
        }
        // The write may touch the target only as its last step, after the new text has been
        // produced and stored; otherwise these 12 bytes would be lost or cut.
        EXPECT_EQ(read_file(file), previous);
        EXPECT_EQ(temporary_files(file), std::vector<fs::path>());
    }
}

TEST(AtomicWriteJsonTest, FolderThatCannotBeCreatedFails) {
    const TempDir dir;
    write_file(dir.path() / "occupied", "x");
    EXPECT_ANY_THROW(atomic_write_json(dir.path() / "occupied" / "config.json", {{"a", 1}}));
}

TEST(AtomicWriteJsonTest, ReaderNeverSeesAPartialFile) {
    const TempDir dir;
    const fs::path file = dir.path() / "config.json";
    // Large enough that a plain rewrite would be observed half-done.
    Json small = {{"which", "small"}};
    Json large = {{"which", "large"}, {"payload", std::string(256 * 1024, 'x')}};
    atomic_write_json(file, small);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!done) {
            std::string text;
            try {
                text = read_file(file);
            } catch (const std::exception&) {
                ++broken;  // the file must exist at every moment
                continue;
            }
            // With exceptions turned off, a text cut short gives a discarded value that is not an
            // object, so it is counted below. An exception thrown here would leave the thread's
            // function and end the whole program.
            const Json parsed = Json::parse(text, nullptr, false);
            if (!parsed.is_object() || !(parsed == small || parsed == large)) ++broken;
            ++reads;
        }
    });
    // Even rounds write the large version and odd ones the small, so the file grows and shrinks in
    // turn and the 60 rounds end on the small one (i = 59).
    for (int i = 0; i < 60; ++i) atomic_write_json(file, i % 2 == 0 ? large : small);
    // Let the reader see the last version at least once more.
    const int seen = reads;
    while (reads < seen + 1) std::this_thread::yield();
    // The reader is stopped and joined before the checks, so the counts are final and the
    // temporary folder is not removed while it still reads.
    done = true;
    reader.join();

    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
}

// --- data folder -------------------------------------------------------------------------------

TEST(PathsTest, EnsureDirCreatesParentsAndAcceptsExistingFolders) {
    const TempDir dir;
    const fs::path deep = dir.path() / "a" / "b" / "c";
    EXPECT_EQ(ensure_dir(deep), deep);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(ensure_dir(deep), deep);

    write_file(dir.path() / "file", "x");
    EXPECT_THROW(ensure_dir(dir.path() / "file" / "sub"), fs::filesystem_error);
}

TEST(PathsTest, AppDataDirFollowsTheEnvironment) {
    const TempDir dir;
    const std::string root = dir.path().string();
    const struct {
        const char* name;
        // std::nullopt stands for a variable that is not set and "" for one set to nothing; both
        // make the search go on to the next variable, as does a relative path. The order is
        // LOCALAPPDATA, XDG_CONFIG_HOME, then HOME with .config added.
        std::optional<std::string> local_app_data;
        std::optional<std::string> xdg_config_home;
        std::optional<std::string> home;
        fs::path expected;
    } cases[] = {
        {"LOCALAPPDATA wins", root + "/local", root + "/xdg", root + "/home",
         dir.path() / "local" / "Прога"},
        {"empty LOCALAPPDATA is unset", "", root + "/xdg", root + "/home",
         dir.path() / "xdg" / "Прога"},
        {"relative LOCALAPPDATA is ignored", "relative", root + "/xdg", root + "/home",
         dir.path() / "xdg" / "Прога"},
        {"XDG_CONFIG_HOME", std::nullopt, root + "/xdg", root + "/home",
         dir.path() / "xdg" / "Прога"},
        {"empty XDG_CONFIG_HOME", std::nullopt, "", root + "/home",
         dir.path() / "home" / ".config" / "Прога"},
        {"relative XDG_CONFIG_HOME is ignored", std::nullopt, "relative", root + "/home",
         dir.path() / "home" / ".config" / "Прога"},
        {"home folder", std::nullopt, std::nullopt, root + "/home",
         dir.path() / "home" / ".config" / "Прога"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv local("LOCALAPPDATA", c.local_app_data);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg_config_home);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(app_data_dir("Прога"), c.expected);
        // The call has to make the folder as well as name it. The cases share one temporary
        // folder, so the first to expect a path shows the making and later ones find it there.
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

// --- resources ---------------------------------------------------------------------------------

// A file that exists for the scope only.
class ScopedFile {
public:
    explicit ScopedFile(fs::path path) : path_(std::move(path)) { write_file(path_, "x"); }
    // This form of remove reports an error through ec instead of throwing it out of a destructor,
    // and a file already gone is no error to it.
    ~ScopedFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

private:
    fs::path path_;
};

TEST(ResourcePathTest, ExecutableFolderThenItsParent) {
    const fs::path exe_dir = executable_dir();
    // The test's own binary must be in the folder found. The test stops here if it is not, because
    // the cases below create files in that folder and its parent.
    ASSERT_TRUE(fs::is_regular_file(exe_dir / "mrv_core_tests")) << exe_dir;

    const std::string name = "mrv-resource-" + std::to_string(::getpid()) + ".probe";
    const struct {
        const char* name;
        bool beside;
        bool above;
        fs::path expected;
    } cases[] = {
        {"nowhere: the path beside the executable", false, false, exe_dir / name},
        {"beside the executable", true, false, exe_dir / name},
        {"in the folder above", false, true, exe_dir.parent_path() / name},
        {"both: beside wins", true, true, exe_dir / name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Optionals let each round create just the files its case asks for and remove them at its
        // end; a file left over would decide the next case.
        std::optional<ScopedFile> beside;
        std::optional<ScopedFile> above;
        if (c.beside) beside.emplace(exe_dir / name);
        if (c.above) above.emplace(exe_dir.parent_path() / name);
        EXPECT_EQ(resource_path(name), c.expected);
    }
}

// --- clock -------------------------------------------------------------------------------------

TEST(ClockTest, NowIsWholeUnixSeconds) {
    // time() reads a coarse clock that may lag a tick behind; compare with the precise one.
    const auto unix_seconds = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<std::int64_t>(ts.tv_sec);
    };
    // The value is held between two readings, not compared with one, since a second may turn over
    // between the calls: before 100, now 101 and after 101 is a correct result.
    const std::int64_t before = unix_seconds();
    const std::int64_t now = now_ts();
    const std::int64_t after = unix_seconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// --- network type ------------------------------------------------------------------------------

TEST(NetworkTypeTest, Classification) {
    using List = std::vector<NetworkInterface>;
    // One interface that is up and wireless, by its name or by its kind, is enough for WIFI. A
    // wireless one that is down does not count, and with nothing found, even with an empty list,
    // the answer is ETHERNET.
    const struct {
        const char* name;
        List interfaces;
        const char* expected;
    } cases[] = {
        {"no interfaces", {}, "ETHERNET"},
        {"Cyrillic wireless name, up", {{"Беспроводная сеть", true}}, "WIFI"},
        {"Cyrillic wireless name, down", {{"Беспроводная сеть", false}}, "ETHERNET"},
        {"Cyrillic in capitals", {{"БЕСПРОВОДНАЯ СЕТЬ 2", true}}, "WIFI"},
        {"wlan0", {{"wlan0", true}}, "WIFI"},
        {"WLAN in capitals", {{"WLAN", true}}, "WIFI"},
        {"Wi-Fi 2", {{"Wi-Fi 2", true}}, "WIFI"},
        {"WiFi", {{"Intel WiFi 6", true}}, "WIFI"},
        {"wireless", {{"Wireless Network Connection", true}}, "WIFI"},
        {"eth0", {{"eth0", true}}, "ETHERNET"},
        {"Ethernet", {{"Ethernet", true}, {"lo", true}}, "ETHERNET"},
        {"Wi-Fi down, wire up", {{"eth0", true}, {"Wi-Fi", false}}, "ETHERNET"},
        {"any up Wi-Fi counts", {{"lo", true}, {"eth0", true}, {"wlan0", true}}, "WIFI"},
        {"radio known to the system", {{"wlp2s0", true, InterfaceKind::Wifi}}, "WIFI"},
        {"radio that is down", {{"wlp2s0", false, InterfaceKind::Wifi}}, "ETHERNET"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_network(c.interfaces), c.expected) << c.name;
    }
}

TEST(NetworkTypeTest, Utf8Lower) {
    // Characters are mapped with no regard to their place in a word: the last Σ becomes σ, not the
    // final form ς. The sign × (U+00D7) lies among the capitals of its block but is no letter;
    // adding 0x20 as for its neighbours would make it ÷ (U+00F7). İ takes two bytes and its result
    // i one, so the lengths can differ.
    const struct {
        std::string text;
        std::string lower;
    } cases[] = {
        {"WLAN0", "wlan0"},
        {"БЕСПРОВОДНАЯ Сеть", "беспроводная сеть"},
        {"ЁЛКА Ѓ", "ёлка ѓ"},
        {"ÀÉÎÕÜ×Þ", "àéîõü×þ"},
        {"ĀŁŃŽŸİ", "āłńžÿi"},
        {"ΩΣ", "ωσ"},
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},  // broken UTF-8 passes through
        {"日本 ß", "日本 ß"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lower(c.text), c.lower) << c.text;
}

TEST(NetworkTypeTest, ThisComputerHasInterfaces) {
    const auto interfaces = list_network_interfaces();
    ASSERT_TRUE(interfaces.has_value());
    std::set<std::string> names;
    for (const auto& i : *interfaces) {
        EXPECT_TRUE(names.insert(i.name).second) << "listed twice: " << i.name;
    }
    // Without this the loop below would pass in silence when loopback is missing.
    ASSERT_TRUE(names.count("lo"));
    for (const auto& i : *interfaces) {
        if (i.name == "lo") {
            EXPECT_TRUE(i.up);
            EXPECT_EQ(i.kind, InterfaceKind::Loopback);
        }
    }
    const std::string type = detect_network_type();
    EXPECT_TRUE(type == "WIFI" || type == "ETHERNET") << type;
    EXPECT_EQ(type, classify_network(*interfaces));
}

TEST(TextEncodingTest, PercentAndFormEncoding) {
    struct Case {
        // strict keeps letters, digits and -._~ and encodes the rest, keep_slash also lets /
        // through, and form writes a space as +. Since + then means a space, a real plus has to
        // become %2B.
        std::string text, strict, keep_slash, form;
    };
    // Encoding goes byte by byte: Д is the bytes D0 94 and gives %D0%94. The last text is built
    // with its length, or it would end at the zero byte.
    const Case cases[] = {
        {"", "", "", ""},
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a b/c", "a%20b%2Fc", "a%20b/c", "a+b%2Fc"},
        {"?&=#%+:", "%3F%26%3D%23%25%2B%3A", "%3F%26%3D%23%25%2B%3A", "%3F%26%3D%23%25%2B%3A"},
        {"Дом\n", "%D0%94%D0%BE%D0%BC%0A", "%D0%94%D0%BE%D0%BC%0A", "%D0%94%D0%BE%D0%BC%0A"},
        {std::string("\0\xff", 2), "%00%FF", "%00%FF", "%00%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(c.text), c.strict) << c.text;
        EXPECT_EQ(percent_encode_keep_slash(c.text), c.keep_slash) << c.text;
        EXPECT_EQ(form_encode(c.text), c.form) << c.text;
    }
}

TEST(TextEncodingTest, HexAndAsciiCase) {
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(hex_encode(bytes), "000fa5ff");
    EXPECT_EQ(hex_encode(bytes, HexCase::Upper), "000FA5FF");
    // Two of the rejected characters sit right next to the accepted ranges, g after f and / before
    // 0, to catch a bound that is off by one.
    const std::string digits = "09afAFg/ ";
    const int values[] = {0, 9, 10, 15, 10, 15, -1, -1, -1};
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(hex_digit_value(digits[i]), values[i]);

    EXPECT_EQ(to_lower_ascii("HTTPS://Host-Ä"), "https://host-Ä");
    EXPECT_TRUE(ends_with_ascii_ci("Setup.EXE", ".exe"));
    EXPECT_FALSE(ends_with_ascii_ci("exe", ".exe"));
}

// Text from outside (the system, a stored row, the site, a server) as the program repairs it for
// output, and as a terminal or a log is shown it.
TEST(TextEncodingTest, OutsideTextIsRepairedAndMadePrintable) {
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        // repaired is only made valid UTF-8, so control characters stay; printable also turns each
        // line break or tab into a space and other control characters into U+FFFD.
        std::string text, repaired, printable;
    };
    // Each byte that belongs to no valid sequence gets a mark of its own: C0 AF gives two and the
    // surrogate ED A0 80 three. C2 9B is valid UTF-8 for one control character, so printable puts
    // a single mark for both bytes. Its literal is split before 31m because the hex escape would
    // otherwise take in the digits 3 and 1.
    const Case cases[] = {
        {"Москва, 日本", "Москва, 日本", "Москва, 日本"},
        {"caf\xE9", "caf" + bad, "caf" + bad},
        {"\xFF\xC3", bad + bad, bad + bad},
        {"\xC3\xA9\xC3", "é" + bad, "é" + bad},              // a sequence cut short
        {"\xC0\xAF", bad + bad, bad + bad},                  // an overlong '/'
        {"\xED\xA0\x80", bad + bad + bad, bad + bad + bad},  // a surrogate
        {"a\nb\r\tc", "a\nb\r\tc", "a b  c"},
        {"\x1B]0;title\x07x", "\x1B]0;title\x07x", bad + "]0;title" + bad + "x"},
        {std::string("n\0\x7F", 3), std::string("n\0\x7F", 3), "n" + bad + bad},
        {"\xC2\x9B"
         "31m",
         "\xC2\x9B"
         "31m",
         bad + "31m"},  // the one-character CSI
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_repaired(c.text), c.repaired) << c.text;
        EXPECT_EQ(printable_text(c.text), c.printable) << c.text;
        // The two predicates must agree with the two conversions: a text passes exactly when its
        // conversion changes nothing.
        EXPECT_EQ(is_utf8(c.text), c.text == c.repaired) << c.text;
        EXPECT_EQ(is_plain_text(c.text), c.text == c.printable) << c.text;
    }
}

TEST(JsonTextTest, OutputNeverFailsOnTextThatIsNotUtf8) {
    const Json value = {{"server", "caf\xE9"}, {"list", {"\xFF"}}};
    EXPECT_EQ(json_output(value), "{\"server\":\"caf\xEF\xBF\xBD\",\"list\":[\"\xEF\xBF\xBD\"]}");
    EXPECT_EQ(json_output(Json::array({1}), 2), "[\n  1\n]");
    EXPECT_EQ(json_text(value["list"]), "[\"\xEF\xBF\xBD\"]");
    // A file that must read back refuses instead.
    EXPECT_THROW(json_file_text(value), nlohmann::json::type_error);
}

TEST(JsonTextTest, TheTwoReadingsOfAValue) {
    struct Case {
        Json value;
        // stored turns a value into text: a string without its quotes, null as nothing, the rest
        // as JSON. shown is narrower: strings and numbers, with 3.0 cut to 3, while booleans and
        // containers give nothing.
        std::string stored, shown;
    };
    const Case cases[] = {
        {"текст", "текст", "текст"},
        {nullptr, "", ""},
        {42, "42", "42"},
        {3.0, "3.0", "3"},
        {2.5, "2.5", "2.5"},
        {true, "true", ""},
        {Json::array({1}), "[1]", ""},
        {Json::object(), "{}", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_text(c.value), c.stored) << c.value.dump();
        EXPECT_EQ(display_text(c.value), c.shown) << c.value.dump();
        const Json object = {{"k", c.value}};
        EXPECT_EQ(json_member_text(object, "k"), c.stored);
        EXPECT_EQ(display_member_text(object, "k"), c.shown);
    }
    // None of these has a member k, so the answer is an empty text and no exception. The array
    // holding the string "k" shows that an element is not taken for a key.
    for (const Json& holder : {Json(), Json(7), Json::array({"k"}), Json::object()}) {
        EXPECT_EQ(json_member_text(holder, "k"), "");
        EXPECT_EQ(display_member_text(holder, "k"), "");
    }
}

}  // namespace
}  // namespace mrv
