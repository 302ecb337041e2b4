// The settings store against real files and the real keyring.
//
// CTest runs this binary twice: inside a private D-Bus session with an unlocked gnome-keyring
// (MRV_EXPECT_KEYRING=1) and with no reachable session bus (MRV_EXPECT_KEYRING=0). Tests that
// touch credentials assert whichever behaviour the run promises.

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "settings/config.h"
#include "settings/setting_changes.h"
#include "support/child_process.h"
#include "test_env.h"
#include "util/json_file.h"
#include "util/paths.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;
using test::FrozenProcess;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Started by hand rather than through the fixtures, the tests would fill the developer's own
// keyring with entries; behave like the run without a keyring instead.
class KeyringRunGuard : public ::testing::Environment {
public:
    // A value already in the environment, whichever it is, means the run was prepared from
    // outside, and nothing is touched. GoogleTest calls this before the first test, so the
    // variables are in place before a test opens a store.
    void SetUp() override {
        if (std::getenv("MRV_EXPECT_KEYRING") != nullptr) return;
        ::setenv("MRV_EXPECT_KEYRING", "0", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mrv-test-bus", 1);
        ::unsetenv("DISPLAY");
    }
};
// Initialising a namespace-scope variable registers the environment before the tests start,
// without a main of our own. GoogleTest takes ownership of the object, so it must not be deleted
// here.
[[maybe_unused]] ::testing::Environment* const keyring_run_guard =
    ::testing::AddGlobalTestEnvironment(new KeyringRunGuard);

// Unset, or anything other than exactly "1", counts as the run without a keyring.
bool keyring_expected() {
    const char* value = std::getenv("MRV_EXPECT_KEYRING");
    return value != nullptr && std::string(value) == "1";
}

// The order matters: tests compare it as a sequence with the members of the written file. A new
// setting has to be added here at the place it takes in the file.
const std::vector<std::string> FILE_KEYS = {
    "agent_id",          "user_name", "user_email",        "autostart",          "minimize_to_tray",
    "bg_monitor",        "theme",     "server_mode",       "server_id",          "test_seconds",
    "threads",           "ip_family", "interface",         "interface_fallback", "dismissed_update",
    "last_update_check", "device_id", "registered_version"};

// Settings that belong in the keyring and not in the file. Their order matters too, as all() is
// expected to give them first, before the file's keys.
const std::vector<std::string> CREDENTIAL_KEYS = {"jwt", "refresh_token", "api_key", "agent_token"};

// Keeps the object's own member order, which is what lets the tests check where a key landed and
// not just that it exists.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Lower-case 8-4-4-4-12 hexadecimal with the version 4 and RFC 4122 variant digits.
bool is_uuid_v4(const Json& value) {
    if (!value.is_string()) return false;
    const std::string& id = value.get_ref<const std::string&>();
    // 32 digits and 4 hyphens. Checking the length first also keeps the fixed positions 14 and 19
    // read at the end within the text.
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        // The groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, then 8+1+4 = 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Position 14 opens the third group and holds the version; position 19 opens the fourth and
    // holds the variant, whose two top bits are 10, leaving the digits 8, 9, a and b.
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

// An independent client of the Secret Service, to see what really landed in the keyring.
std::optional<std::string> secret_tool_lookup(const fs::path& folder, const std::string& key) {
    // The entry is found by the attributes folder and key. The tool's error text is dropped
    // because a missing entry is an expected answer in several tests.
    const std::string command =
        "secret-tool lookup folder '" + folder.string() + "' key '" + key + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // The exit status, not empty output, tells that there is no entry. A shell that cannot find
    // the tool also ends with a non-zero status and gives the same answer.
    if (status != 0) return std::nullopt;
    return out;
}

// What the keyring holds for a folder's key, as the process-wide store reads it.
std::optional<std::string> keyring_entry(const fs::path& folder, const std::string& key) {
    return system_credential_store()->read(path_utf8(folder), key);
}

// Gives each test a temporary folder of its own and points LOCALAPPDATA at it, so that a Config
// opened by name lands there. Tests that need several bases nest another ScopedEnv over this one.
class ConfigTest : public ::testing::Test {
protected:
    fs::path data_dir() const { return base_.path() / "MiravelPC"; }
    fs::path config_file() const { return data_dir() / "config.json"; }
    // Reads the file on disk past any Config, so it shows what was really saved. A file that is
    // not whole JSON throws here and fails the test.
    Json file_json() const { return Json::parse(read_file(config_file())); }

    // Must be declared before the variable below, whose initialiser uses its path. Members go in
    // reverse order, so the variable is released before the folder is.
    TempDir base_;
    ScopedEnv local_app_data_{"LOCALAPPDATA", base_.path().string()};
};

TEST_F(ConfigTest, FreshInstallWritesDefaultsInTableOrder) {
    // Neither "not" nor "yet" exists, so the store has to create the whole chain of parents and
    // not just its own folder.
    const ScopedEnv nested("LOCALAPPDATA", (base_.path() / "not" / "yet").string());
    Config config("MiravelPC");

    const fs::path dir = base_.path() / "not" / "yet" / "MiravelPC";
    EXPECT_EQ(config.dir(), dir);
    EXPECT_EQ(config.path(), dir / "config.json");
    ASSERT_TRUE(fs::is_regular_file(dir / "config.json"));

    const Json device_id = config.get("device_id");
    EXPECT_TRUE(is_uuid_v4(device_id)) << device_id;
    EXPECT_EQ(config.get("theme"), "Тёмная");
    // A fallback given by the caller does not win over a setting's declared default; it serves
    // only keys that have neither a value nor a default, such as not_a_setting below.
    EXPECT_EQ(config.get("theme", "Авто"), "Тёмная");
    EXPECT_EQ(config.get("threads"), 32);
    EXPECT_EQ(config.get("jwt"), "");
    EXPECT_EQ(config.get("not_a_setting"), nullptr);
    EXPECT_EQ(config.get("not_a_setting", 7), 7);

    const std::string expected =
        "{\n"
        "  \"agent_id\": \"\",\n"
        "  \"user_name\": \"\",\n"
        "  \"user_email\": \"\",\n"
        "  \"autostart\": false,\n"
        "  \"minimize_to_tray\": true,\n"
        "  \"bg_monitor\": true,\n"
        "  \"theme\": \"Тёмная\",\n"
        "  \"server_mode\": \"auto\",\n"
        "  \"server_id\": \"\",\n"
        "  \"test_seconds\": 10,\n"
        "  \"threads\": 32,\n"
        "  \"ip_family\": \"auto\",\n"
        "  \"interface\": \"auto\",\n"
        "  \"interface_fallback\": false,\n"
        "  \"dismissed_update\": \"\",\n"
        "  \"last_update_check\": 0,\n"
        "  \"device_id\": \"" +
        device_id.get<std::string>() +
        "\",\n"
        "  \"registered_version\": \"\"\n"
        "}";
    EXPECT_EQ(read_file(dir / "config.json"), expected);

    // The identifier is made once: a second start keeps it and leaves the file as it is.
    Config again("MiravelPC");
    EXPECT_EQ(again.get("device_id"), device_id);
    EXPECT_EQ(read_file(dir / "config.json"), expected);
}

TEST_F(ConfigTest, FileMembersOverlayDefaultsAndKeepTheirOrder) {
    // The unknown keys are deliberately out of alphabetical order, so a store that sorted its
    // members would be noticed.
    write_file(config_file(), R"({"theme": "Светлая", "zz_unknown": 1, "aa_unknown": [1, 2]})");
    Config config("MiravelPC");

    EXPECT_EQ(config.get("theme"), "Светлая");
    EXPECT_EQ(config.get("zz_unknown"), 1);
    EXPECT_EQ(config.get("aa_unknown"), Json::array({1, 2}));

    config.set("late_key", "x");
    config.update(Json{{"zeta", 1}, {"alpha", 2}, {"theme", "Авто"}});

    // Declared keys come first even though the file began with just one of them. Then come the
    // unknown ones in the order they arrived: two from the file, one from set, two from update.
    std::vector<std::string> expected = FILE_KEYS;
    for (const char* key : {"zz_unknown", "aa_unknown", "late_key", "zeta", "alpha"})
        expected.push_back(key);
    const Json file = file_json();
    EXPECT_EQ(keys_of(file), expected);
    EXPECT_EQ(file["theme"], "Авто");  // replaced in place, not moved to the end

    std::vector<std::string> all_keys = CREDENTIAL_KEYS;
    all_keys.insert(all_keys.end(), expected.begin(), expected.end());
    // Credentials are listed by all() though none was set and none is in the file.
    EXPECT_EQ(keys_of(config.all()), all_keys);
}

TEST_F(ConfigTest, DamagedFileFallsBackToDefaultsAndIsRewritten) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"blank", " \n\t"},
        {"array at the top", R"([{"theme": "Светлая"}])"},
        {"cut off", R"({"theme": "Светлая", "threads": 1)"},
        {"cut off in a text", "{\"theme\": \"Свет"},
        {"invalid UTF-8 in a text", "{\"theme\": \"\xC3\x28\", \"threads\": 4}"},
        {"invalid byte outside texts", "{\"threads\": 4}\xFF"},
        {"text at the top", R"("Светлая")"},
        {"number at the top", "42"},
        {"null at the top", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a base of its own: the previous row's store has already replaced its
        // damaged file with a good one.
        const TempDir base;
        const ScopedEnv local("LOCALAPPDATA", base.path().string());
        const fs::path file = base.path() / "MiravelPC" / "config.json";
        write_file(file, c.content);

        Config config("MiravelPC");
        EXPECT_EQ(config.get("theme"), "Тёмная");
        // Several rows carry a threads value that could be read, yet the default is expected:
        // damage anywhere discards the whole file, and nothing is salvaged from it.
        EXPECT_EQ(config.get("threads"), 32);

        // Parsing with exceptions off turns bad text into a discarded value, so a file that was
        // not rewritten fails the assertion below instead of throwing.
        const Json written = Json::parse(read_file(file), nullptr, false);
        ASSERT_TRUE(written.is_object());
        EXPECT_EQ(keys_of(written), FILE_KEYS);
        EXPECT_TRUE(is_uuid_v4(written["device_id"]));
    }
}

// A settings file that is no file to read: the program starts at once on its defaults, says why
// once, and keeps a damaged file beside the new one instead of writing over it.
TEST_F(ConfigTest, UnreadableSettingsFilesGiveDefaultsAndSayWhyOnce) {
    // About 200 KB, well below the size limit of 1 MB, so that the nesting is the reason given and
    // not the size.
    const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    std::string big = R"({"theme": "Светлая", "pad": ")";
    // Grows the open string value to 100 MB with x; closing it afterwards leaves valid JSON whose
    // only fault is its size.
    big.resize(100 * 1024 * 1024, 'x');
    big += "\"}";
    // Only what was a regular file is set aside. A folder and a FIFO are refused for their kind,
    // before reading: a blocking open of a FIFO with no writer would hang the start.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
        bool kept_aside;
    } cases[] = {
        {"a folder", [](const fs::path& f) { fs::create_directories(f); }, "это не обычный файл",
         false},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "это не обычный файл", false},
        {"binary garbage",
         [](const fs::path& f) { write_file(f, std::string("\x00\xFF\x01{", 4)); },
         "это не объект JSON", true},
        {"100 MB of JSON", [&big](const fs::path& f) { write_file(f, big); }, "файл больше 1 МБ",
         true},
        {"deeply nested JSON", [&deep](const fs::path& f) { write_file(f, deep); },
         "вложенность глубже 64 уровней", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir base;
        const ScopedEnv local("LOCALAPPDATA", base.path().string());
        const fs::path file = base.path() / "MiravelPC" / "config.json";
        fs::create_directories(file.parent_path());
        c.make(file);
        // Only regular files have a size to compare; the 0 for the other kinds is never looked at,
        // because their rows have kept_aside false.
        const auto original = fs::is_regular_file(file) ? fs::file_size(file) : 0;

        testing::internal::CaptureStderr();
        {
            // Construction, a save and destruction all happen while stderr is captured, so a
            // second message from any of them would be counted.
            Config config("MiravelPC");
            EXPECT_EQ(config.get("theme"), "Тёмная");
            config.set("theme", "Авто");
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        // The first and the last occurrence being the same means the reason was printed exactly
        // once.
        EXPECT_EQ(said.find(c.reason), said.rfind(c.reason)) << said;
        if (c.kept_aside) {
            // Sizes stand in for contents here, which avoids reading 100 MB back. Opening the
            // store once more then shows that the file saved in its place is readable.
            EXPECT_EQ(fs::file_size(file.string() + ".damaged"), original);
            EXPECT_EQ(Config("MiravelPC").get("theme"), "Авто");
        }
    }
}

// Each damaged file is kept: a second one goes beside the first instead of over it.
TEST_F(ConfigTest, EveryDamagedFileIsKeptAside) {
    const fs::path file = config_file();
    fs::create_directories(file.parent_path());
    const std::string damages[] = {"first damage {", "second damage {", "third damage {"};
    // Each start reports its damaged file; the captured text is thrown away, as this test looks
    // only at the files.
    testing::internal::CaptureStderr();
    for (const std::string& damage : damages) {
        write_file(file, damage);
        const Config config("MiravelPC");
    }
    testing::internal::GetCapturedStderr();
    // The first copy takes the plain suffix and later ones a number starting at 1, so the oldest
    // damage keeps its name.
    EXPECT_EQ(read_file(file.string() + ".damaged"), damages[0]);
    EXPECT_EQ(read_file(file.string() + ".damaged.1"), damages[1]);
    EXPECT_EQ(read_file(file.string() + ".damaged.2"), damages[2]);
}

TEST_F(ConfigTest, StoredNullIsReturnedAsNull) {
    // The file supplies a device_id, and its nulls cover both a declared key and an unknown one.
    write_file(config_file(), R"({"device_id": "id-1", "theme": null, "extra": null})");
    Config config("MiravelPC");
    // A stored null counts as a value: neither the declared default nor the caller's fallback
    // takes its place.
    EXPECT_EQ(config.get("theme", "Авто"), nullptr);
    EXPECT_EQ(config.get("extra", 5), nullptr);

    // A wrong type is handed back unchanged; readers cope.
    config.set("threads", "many");
    EXPECT_EQ(config.get("threads"), "many");
    EXPECT_EQ(file_json()["threads"], "many");
}

TEST_F(ConfigTest, AllReturnsACopy) {
    Config config("MiravelPC");
    // Both a changed and an added member are tried on the snapshot, and neither may show up in the
    // store.
    Json snapshot = config.all();
    snapshot["theme"] = "Светлая";
    snapshot["new_key"] = 1;
    EXPECT_EQ(config.get("theme"), "Тёмная");
    EXPECT_EQ(config.get("new_key"), nullptr);
    EXPECT_FALSE(config.all().contains("new_key"));
}

TEST_F(ConfigTest, SetWithoutSaveStaysInMemoryUntilSaved) {
    Config config("MiravelPC");
    const std::string before = read_file(config_file());

    // The third argument holds the save back. Both ways of writing are tried, and a single save()
    // later has to bring out both changes.
    config.set("theme", "Светлая", false);
    config.update(Json{{"threads", 8}}, false);
    EXPECT_EQ(config.get("theme"), "Светлая");
    EXPECT_EQ(read_file(config_file()), before);

    config.save();
    EXPECT_EQ(file_json()["theme"], "Светлая");
    EXPECT_EQ(file_json()["threads"], 8);
}

TEST_F(ConfigTest, FailedSaveKeepsPreviousFileAndMemory) {
    const struct {
        const char* name;
        const char* key;
        Json value;
        // A plain function pointer is enough because no row's lambda captures anything.
        void (*obstruct)(const fs::path& dir);
    } cases[] = {
        // Root ignores permission bits, so the obstacles are things in the way of the write.
        {"lock file is a folder", "theme", "Светлая",
         [](const fs::path& dir) {
             // The lock file left by the first save gives way to a folder, which cannot be opened
             // for writing. The subfolder inside keeps a simple remove from clearing it away.
             fs::remove(dir / "config.json.lock");
             fs::create_directories(dir / "config.json.lock" / "sub");
         }},
        {"value is not valid UTF-8", "user_name", "bad \xFF name", [](const fs::path&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir base;
        const ScopedEnv local("LOCALAPPDATA", base.path().string());
        Config config("MiravelPC");
        // Taken before the obstacle is put up: the store's first save has to succeed so that there
        // is a previous file to keep.
        const std::string before = read_file(config.path());

        c.obstruct(config.dir());
        EXPECT_NO_THROW(config.set(c.key, c.value));
        // The second change is harmless by itself, but the file is written as a whole. In the
        // UTF-8 row the bad name is still in memory, so this save fails as well.
        EXPECT_NO_THROW(config.update(Json{{"threads", 4}}));
        EXPECT_EQ(config.get(c.key), c.value);
        EXPECT_EQ(config.get("threads"), 4);
        EXPECT_EQ(read_file(config.path()), before);
    }
}

TEST_F(ConfigTest, AFullDiskKeepsTheOldFileAndSaysSoOnce) {
    const test::SmallDisk disk(data_dir(), 64);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Config config("MiravelPC");
    const std::string before = read_file(config_file());
    // Filled only after the store has saved its defaults, so the old file is there and the later
    // saves are the ones that fail.
    disk.fill();

    testing::internal::CaptureStderr();
    config.set("theme", "Светлая");
    config.set("theme", "Авто");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(config.get("theme"), "Авто");
    EXPECT_EQ(read_file(config_file()), before);
    // The failed save must clean up its temporary file, which would otherwise go on holding space
    // on a disk that is already full.
    EXPECT_EQ(temporary_files(config_file()), std::vector<fs::path>());
    const std::string message = "Настройки не сохранены";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    // Two saves failed, yet the message may appear just once.
    EXPECT_EQ(said.find(message), said.rfind(message)) << said;
}

TEST_F(ConfigTest, AReadOnlyDataFolderRunsOnDefaultsAndSaysSoOnce) {
    const test::SmallDisk disk(data_dir(), 64, /*read_only=*/true);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Capturing starts before the store is opened because the first failed save, that of the
    // defaults, already happens during construction.
    testing::internal::CaptureStderr();
    Config config("MiravelPC");
    config.set("theme", "Светлая");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(config.get("theme"), "Светлая");
    EXPECT_EQ(config.get("threads"), 32);
    EXPECT_FALSE(fs::exists(config_file()));
    const std::string message = "Настройки не сохранены";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_EQ(said.find(message), said.rfind(message)) << said;
}

// The program killed at any moment of its saves: the file is always the old one or the new one,
// and what a killed save left behind is ignored and cleaned at the next start.
TEST_F(ConfigTest, KilledWhileSavingTheFileIsAlwaysWhole) {
    // The fixed seed repeats the same pauses in each run; where a kill lands within a save still
    // depends on the machine's timing.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_ms(1, 40);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(ready[1], STDOUT_FILENO);
            ::execl(MRV_SETTINGS_WRITER_PATH, MRV_SETTINGS_WRITER_PATH, nullptr);
            ::_exit(127);
        }
        ::close(ready[1]);
        char word[8] = {};
        // Blocks until the writer reports. The parent has closed its own write end, so a writer
        // that dies early gives end of file, a read of 0, and fails here instead of hanging.
        ASSERT_GT(::read(ready[0], word, sizeof word), 0);  // its first save is done
        ::close(ready[0]);
        // A pause of 1 to 40 ms moves the kill to a different point of the saving from round to
        // round.
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const JsonFileRead read = read_json_file(config_file());
        ASSERT_TRUE(read.problem.empty()) << read.problem;
        // The rounds share one folder, so each starts from what the last kill left. A missing
        // server_id reads as "0" and fails, which shows that the file holds a writer's save and
        // not just defaults.
        EXPECT_GE(std::stoll(read.object.value("server_id", std::string("0"))), 1);
    }
    // A temporary file of a minute ago belongs to nobody any more; a newer one may belong to
    // another process saving right now. Earlier versions wrote through one name for all.
    const fs::path leftovers[] = {data_dir() / "config.json.0123456789abcdef.tmp",
                                  data_dir() / "config.json.tmp"};
    for (const fs::path& tmp : leftovers) write_file(tmp, "{\"server_id\": \"cut");
    { const Config started("MiravelPC"); }
    // The start just before this met files only moments old and had to leave them alone. Setting
    // their time back two minutes takes them past the one-minute limit, so the next start removes
    // them.
    for (const fs::path& tmp : leftovers) {
        EXPECT_TRUE(fs::exists(tmp)) << tmp;
        fs::last_write_time(tmp, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    Config reopened("MiravelPC");
    for (const fs::path& tmp : leftovers) EXPECT_FALSE(fs::exists(tmp)) << tmp;
    // This long value was saved by the killed writers, so neither the kills nor the clean-up cost
    // the settings anything.
    EXPECT_EQ(reopened.get("user_name"), std::string(16 * 1024, 'x'));
}

TEST_F(ConfigTest, DataFolderThatCannotBeCreatedLeavesSettingsInMemory) {
    write_file(base_.path() / "occupied", "a file where a folder should be");
    // The base itself is a regular file, so no folder can be made under it, whatever rights the
    // user has.
    const ScopedEnv local("LOCALAPPDATA", (base_.path() / "occupied").string());

    Config config("MiravelPC");
    // The identifier is still made when it cannot be saved; it lives as long as this store.
    EXPECT_TRUE(is_uuid_v4(config.get("device_id")));
    EXPECT_NO_THROW(config.set("theme", "Светлая"));
    EXPECT_EQ(config.get("theme"), "Светлая");
    EXPECT_TRUE(fs::is_regular_file(base_.path() / "occupied"));
}

TEST_F(ConfigTest, ConcurrentSetsAllReachTheFile) {
    Config config("MiravelPC");
    constexpr int THREADS = 4;
    constexpr int SETS = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&config, t] {
            for (int i = 0; i < SETS; ++i) {
                // Keys are distinct by thread and step, such as t2_7, so a lost update shows up as
                // a missing key. Even steps use set and odd ones update, which mixes both paths.
                const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (i % 2 == 0) {
                    config.set(key, i);
                } else {
                    config.update(Json{{key, i}, {"last_writer", t}});
                }
                (void)config.all();
            }
        });
    }
    // The file may be read only after the joins, when each thread's last save has returned.
    for (auto& thread : threads) thread.join();

    const Json file = file_json();
    Config reopened("MiravelPC");
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < SETS; ++i) {
            const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(file.value(key, Json()), i) << key;
            EXPECT_EQ(reopened.get(key), i) << key;
        }
    }
    // Which thread wrote last is not fixed, so the test asks only that file and memory agree on
    // the winner.
    EXPECT_EQ(file["last_writer"], config.get("last_writer"));
}

// Many processes start on a folder with no settings yet and save keys of their own at once, while
// a reader keeps reading: the reader never meets a damaged or half file, nothing is set aside,
// every writer's key reaches the file, and all of them take one device id.
TEST_F(ConfigTest, ProcessesSavingAtOnceLoseNothing) {
    constexpr int WRITERS = 40;
    constexpr int SAVES = 10;
    std::atomic<bool> writing{true};
    // Needs no atomic: only the reader thread touches it and the text below until the join, after
    // which this thread reads them.
    int bad_reads = 0;
    std::string first_problem;
    std::thread reader([&] {
        while (writing) {
            // The reader starts before the first writer, so a file that does not exist yet must
            // also read as no problem.
            const JsonFileRead read = read_json_file(config_file());
            if (read.problem.empty()) continue;
            if (bad_reads++ == 0) first_problem = read.problem;
        }
    });
    // Each writer gets files of its own for stdout and stderr, so their output cannot mix. They
    // lie beside the data folder, not inside it, where the test later looks for stray files.
    const auto output = [&](int writer, const char* stream) {
        return (base_.path() / ("writer-" + std::to_string(writer) + "." + stream)).string();
    };
    std::vector<std::unique_ptr<test::ChildProcess>> writers;
    for (int i = 0; i < WRITERS; ++i) {
        writers.push_back(std::make_unique<test::ChildProcess>(
            test::ChildRun{.program = MRV_SETTINGS_WRITER_PATH,
                           .args = {"writer_" + std::to_string(i), std::to_string(SAVES)},
                           .out_path = output(i, "out"),
                           .err_path = output(i, "err")}));
    }
    // The reader is stopped only after the last writer has ended, so its reads cover the whole
    // time of saving.
    std::vector<int> statuses;
    for (const auto& writer : writers) statuses.push_back(writer->wait());
    writing = false;
    reader.join();

    EXPECT_EQ(bad_reads, 0) << first_problem;
    const JsonFileRead read = read_json_file(config_file());
    ASSERT_EQ(read.problem, "");
    const Json& file = read.object;
    for (int i = 0; i < WRITERS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statuses[i], 0);
        EXPECT_EQ(read_file(output(i, "err")), "");
        // Each writer's own key must hold its last save, 10. A process that wrote back a stale
        // copy of the file would have undone another's value.
        EXPECT_EQ(file.value("writer_" + std::to_string(i), Json()), SAVES);
        // Each writer prints the device id it ended up with. Comparing it with the file's proves
        // that 40 first starts agreed on one identifier.
        EXPECT_EQ(read_file(output(i, "out")), file["device_id"].get<std::string>() + "\n");
    }
    for (const auto& entry : fs::directory_iterator(data_dir()))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos)
            << entry.path();
    EXPECT_EQ(temporary_files(config_file()), std::vector<fs::path>());
}

// --- credentials -------------------------------------------------------------------------------

// The data folder holds the user's name and e-mail: no other account may read it, also where an
// earlier version left it open.
TEST_F(ConfigTest, TheDataFolderAndItsFilesAreTheUsersAlone) {
    // Masking with perms::all leaves the 0777 bits, so special bits such as set-group-ID on a
    // folder do not disturb the comparison.
    const auto mode = [](const fs::path& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    // The folder needs the owner's execute bit to be entered, so it is 0700 while the files are
    // 0600.
    constexpr fs::perms FOLDER = fs::perms::owner_all;
    constexpr fs::perms FILE = fs::perms::owner_read | fs::perms::owner_write;

    fs::create_directories(data_dir());
    write_file(config_file(), R"({"theme": "Светлая", "device_id": "id-1"})");
    // Opens the folder to 0755 and the file below to 0644, to show that merely starting the store
    // tightens both.
    fs::permissions(data_dir(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(config_file(), FILE | fs::perms::group_read | fs::perms::others_read);
    {
        Config opened("MiravelPC");
        EXPECT_EQ(mode(data_dir()), FOLDER);
        EXPECT_EQ(mode(config_file()), FILE);
        opened.set("theme", "Авто");
        // Checked again after a save, since a save that puts a new file in place must not bring
        // wider permissions with it.
        EXPECT_EQ(mode(config_file()), FILE);
    }
    Config fresh("Fresh");
    EXPECT_EQ(mode(fresh.dir()), FOLDER);
    EXPECT_EQ(mode(fresh.path()), FILE);
}

TEST_F(ConfigTest, KeyringAvailabilityMatchesTheRun) {
    Config config("MiravelPC");
    config.set("jwt", "probe");
    // Flushing gives the credential time to reach the keyring, and its result says whether the
    // keyring took it. Availability is asked afterwards, when the store has really been tried.
    EXPECT_EQ(config.flush_credentials(), keyring_expected());
    EXPECT_EQ(system_credential_store()->available(), keyring_expected())
        << "MRV_EXPECT_KEYRING=" << keyring_expected();
}

TEST_F(ConfigTest, CredentialsNeverReachTheFile) {
    Config config("MiravelPC");
    // The values share the prefix "secret-", so a single search through the file's text finds a
    // leak of any of them.
    for (const std::string& key : CREDENTIAL_KEYS) config.set(key, "secret-" + key);
    config.update(Json{{"jwt", "secret-jwt-2"}, {"theme", "Светлая"}});
    // Keyring writes are made on another thread; without this wait the lookups below could come
    // too early.
    config.flush_credentials();

    const std::string text = read_file(config_file());
    EXPECT_EQ(keys_of(Json::parse(text)), FILE_KEYS);
    EXPECT_EQ(text.find("secret-"), std::string::npos);

    EXPECT_EQ(config.get("jwt"), "secret-jwt-2");
    for (const std::string& key : CREDENTIAL_KEYS) {
        SCOPED_TRACE(key);
        const std::string value = key == "jwt" ? "secret-jwt-2" : "secret-" + key;
        // Memory has to give the values in both runs: without a keyring they still work until the
        // program ends.
        EXPECT_EQ(config.get(key), value);
        EXPECT_EQ(config.all()[key], value);
        if (keyring_expected()) {
            // Also shows that the later of the two jwt values is the one stored.
            EXPECT_EQ(keyring_entry(data_dir(), key), value);
        } else {
            EXPECT_EQ(keyring_entry(data_dir(), key), std::nullopt);
        }
    }

    // A new start finds them in the keyring, or (without one) has lost them, never the file.
    Config reopened("MiravelPC");
    for (const std::string& key : CREDENTIAL_KEYS) {
        const std::string value = key == "jwt" ? "secret-jwt-2" : "secret-" + key;
        EXPECT_EQ(reopened.get(key), keyring_expected() ? value : "") << key;
    }
}

// An older file may hold the session in the clear. It leaves the file only once the keyring
// holds it: a keyring that does not answer must never sign the user out for good.
TEST_F(ConfigTest, TokenInTheClearLeavesTheFileOnlyOnceTheKeyringHoldsIt) {
    // Holds one token in use and one empty. The empty one is dropped at the first save in either
    // run, as there is nothing in it to lose.
    const std::string original =
        R"({"jwt": "clear-token", "refresh_token": "", "theme": "Светлая", "device_id": "id-1"})";
    write_file(config_file(), original);

    Config config("MiravelPC");
    EXPECT_EQ(config.get("jwt"), "clear-token");
    EXPECT_EQ(config.get("theme"), "Светлая");
    // A complete file is not rewritten at start (with a keyring, its thread may already have
    // taken the token over).
    if (!keyring_expected()) {
        EXPECT_EQ(read_file(config_file()), original);
    }
    config.save();
    // Only after this is it settled whether the keyring took the token, and with it whether the
    // file may let go of it.
    EXPECT_EQ(config.flush_credentials(), keyring_expected());
    EXPECT_EQ(config.get("jwt"), "clear-token");
    EXPECT_FALSE(file_json().contains("refresh_token"));

    if (keyring_expected()) {
        EXPECT_FALSE(file_json().contains("jwt"));
        EXPECT_EQ(keyring_entry(data_dir(), "jwt"), "clear-token");
        // The separate client confirms the entry, so the check does not rest on the store reading
        // back its own writes.
        EXPECT_EQ(secret_tool_lookup(data_dir(), "jwt"), "clear-token");
        EXPECT_EQ(Config("MiravelPC").get("jwt"), "clear-token");
        return;
    }
    // No keyring: the file keeps what it had, and the next start is still signed in.
    EXPECT_EQ(file_json()["jwt"], "clear-token");
    EXPECT_EQ(keyring_entry(data_dir(), "jwt"), std::nullopt);
    EXPECT_EQ(Config("MiravelPC").get("jwt"), "clear-token");
    // A new token is never written to the file; signing out takes the old one out.
    config.set("jwt", "new-token");
    EXPECT_EQ(config.get("jwt"), "new-token");
    // The file still has the old token while memory has the new one: without a keyring a save
    // carries over what was there and adds nothing.
    EXPECT_EQ(file_json()["jwt"], "clear-token");
    config.set("jwt", "");
    EXPECT_FALSE(file_json().contains("jwt"));
    EXPECT_EQ(Config("MiravelPC").get("jwt"), "");
}

TEST_F(ConfigTest, SignOutDeletesTheKeyringEntry) {
    Config config("MiravelPC");
    config.update(Json{{"jwt", "token-1"}, {"refresh_token", "refresh-1"}});
    config.flush_credentials();
    if (keyring_expected()) {
        ASSERT_EQ(secret_tool_lookup(data_dir(), "jwt"), "token-1");
    }

    // Signing out comes in two forms, an empty text and a null, and both must delete the entry
    // instead of storing an empty one.
    config.update(Json{{"jwt", ""}, {"refresh_token", nullptr}});
    config.flush_credentials();
    EXPECT_EQ(config.get("jwt"), "");
    EXPECT_EQ(keyring_entry(data_dir(), "jwt"), std::nullopt);
    EXPECT_EQ(keyring_entry(data_dir(), "refresh_token"), std::nullopt);
    // Asked through the separate client as well, so an entry that is merely hidden by the store
    // would be found.
    EXPECT_EQ(secret_tool_lookup(data_dir(), "jwt"), std::nullopt);
    EXPECT_EQ(Config("MiravelPC").get("jwt"), "");
}

TEST_F(ConfigTest, StoresOnDifferentFoldersDoNotShareCredentials) {
    Config a("FolderA");
    Config b("FolderB");
    a.set("api_key", "key-a");
    a.flush_credentials();
    // The second store is opened after the first has flushed, so a key shared between folders
    // would show up here.
    EXPECT_EQ(Config("FolderB").get("api_key"), "");
    b.set("api_key", "key-b");
    b.flush_credentials();

    // Read back only after both have written: the later write to one folder must not replace the
    // other's entry.
    EXPECT_EQ(Config("FolderA").get("api_key"), keyring_expected() ? "key-a" : "");
    EXPECT_EQ(Config("FolderB").get("api_key"), keyring_expected() ? "key-b" : "");
}

// Counts what the store asks of the keyring, passing every call through to the real one.
class CountingStore : public CredentialStore {
public:
    // Shares ownership of the real store, so the counting wrapper stays usable for as long as a
    // Config holds it.
    explicit CountingStore(std::shared_ptr<CredentialStore> inner) : inner_(std::move(inner)) {}
    std::optional<std::string> read(const std::string& folder, const std::string& key) override {
        ++reads;
        return inner_->read(folder, key);
    }
    bool write(const std::string& folder, const std::string& key,
               const std::string& value) override {
        ++writes;
        return inner_->write(folder, key, value);
    }
    bool remove(const std::string& folder, const std::string& key) override {
        ++removes;
        return inner_->remove(folder, key);
    }
    // Passed on without counting, because asking for the state is not one of the accesses the test
    // limits.
    bool available() const override { return inner_->available(); }

    // Atomic because the store calls in from its own keyring thread while the test reads the
    // counts.
    std::atomic<int> reads{0}, writes{0}, removes{0};

private:
    std::shared_ptr<CredentialStore> inner_;
};

TEST_F(ConfigTest, SavesTouchTheKeyringOnlyWhenACredentialChanged) {
    auto counting = std::make_shared<CountingStore>(system_credential_store());
    Config config("MiravelPC", "config.json", counting);
    // all() includes the credentials and therefore waits for the keyring's answers; the count
    // taken next is complete and must not grow again.
    config.all();  // start-up's reads are done
    const int reads = counting->reads;

    config.set("theme", "Светлая");
    config.update(Json{{"threads", 8}, {"last_update_check", 1700000000}});
    config.save();
    config.flush_credentials();
    EXPECT_EQ(counting->writes, 0);
    EXPECT_EQ(counting->removes, 0);

    config.set("jwt", "token-1");
    config.set("theme", "Авто");
    // The same token a second time, with another setting saved in between, so one write is
    // expected and not two.
    config.set("jwt", "token-1");
    config.flush_credentials();
    EXPECT_EQ(counting->writes, keyring_expected() ? 1 : 0);

    // Clearing the token is one removal, and the save that follows must not repeat it.
    config.set("jwt", "");
    config.save();
    config.flush_credentials();
    EXPECT_EQ(counting->removes, keyring_expected() ? 1 : 0);
    EXPECT_EQ(counting->reads, reads);
}

// A keyring whose reads answer only once the test lets them: a slow D-Bus round trip at start.
class HeldStore : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& /*folder*/,
                                    const std::string& key) override {
        // Each read waits on the same shared future, so one release lets all of them through,
        // including reads that come later.
        let_go_.wait();
        return "keyring-" + key;
    }
    bool write(const std::string&, const std::string&, const std::string&) override { return true; }
    bool remove(const std::string&, const std::string&) override { return true; }
    bool available() const override { return true; }
    // May be called once per object: a second set_value on the same promise throws.
    void let_go() { release_.set_value(); }

private:
    std::promise<void> release_;
    // Built from the promise above, which therefore has to be declared first.
    std::shared_future<void> let_go_ = release_.get_future().share();
};

TEST_F(ConfigTest, TheStoreStartsBeforeTheKeyringAnswersAndACredentialWaitsForIt) {
    auto held = std::make_shared<HeldStore>();
    // Started on another thread so that a constructor that waits for the keyring shows up as a
    // timeout and not as a hung test.
    auto starting = std::async(std::launch::async, [&] {
        return std::make_unique<Config>("MiravelPC", "config.json", held);
    });
    const bool started = starting.wait_for(10s) == std::future_status::ready;
    // The future of std::async waits for its task when destroyed. Without the release here, the
    // failing assertion below would leave the test stuck on that wait.
    if (!started) held->let_go();
    ASSERT_TRUE(started) << "the store waited for the keyring to start";
    const std::unique_ptr<Config> config = starting.get();

    // An ordinary setting is answered while the keyring is still held back.
    EXPECT_EQ(config->get("theme"), "Тёмная");
    config->set("refresh_token", "newer");  // set before the keyring gave it: the set wins
    auto jwt = std::async(std::launch::async, [&] { return config->get("jwt"); });
    // The timeout is the wanted result: answering early with an empty token would look like a
    // signed-out user.
    EXPECT_EQ(jwt.wait_for(200ms), std::future_status::timeout)
        << "a credential was answered before the keyring gave it";
    held->let_go();
    EXPECT_EQ(jwt.get(), "keyring-jwt");
    // The keyring would have given keyring-refresh_token; its late answer must not overwrite what
    // was set in the meantime.
    EXPECT_EQ(config->get("refresh_token"), "newer");
    EXPECT_EQ(config->all()["api_key"], "keyring-api_key");
    EXPECT_FALSE(file_json().contains("jwt"));
}

TEST_F(ConfigTest, UnreachableSessionBusIsNoKeyringWithoutAsking) {
    // DISPLAY without a bus is where the library would autolaunch a bus and wait on a prompt.
    const TempDir runtime;
    // No value means the variable is removed. The empty runtime folder below also rules out the
    // usual socket there, so no bus can be found by either way.
    const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const ScopedEnv empty_runtime("XDG_RUNTIME_DIR", runtime.path().string());
    const ScopedEnv display("DISPLAY", ":97");

    auto store = open_system_credential_store(3s);
    EXPECT_EQ(store->read(path_utf8(data_dir()), "jwt"), std::nullopt);
    EXPECT_FALSE(store->available());
    // Once found unavailable, the store has to refuse a write as well, so the caller knows that
    // the token is not kept.
    EXPECT_FALSE(store->write(path_utf8(data_dir()), "jwt", "x"));

    // The same store behind a Config: the token serves this run from memory and must not fall back
    // to the file.
    Config config("MiravelPC", "config.json", store);
    config.set("jwt", "in-memory");
    EXPECT_EQ(config.get("jwt"), "in-memory");
    EXPECT_FALSE(file_json().contains("jwt"));
}

pid_t keyring_daemon_pid() {
    const char* pid = std::getenv("MRV_KEYRING_PID");
    // Gives 0 when the variable is unset, and atoi also gives 0 for text that is no number; the
    // caller takes 0 as no daemon.
    return pid != nullptr ? static_cast<pid_t>(std::atoi(pid)) : 0;
}

TEST_F(ConfigTest, FrozenKeyringIsGivenUpOnInsteadOfWaitedFor) {
    if (!keyring_expected()) GTEST_SKIP() << "needs the keyring daemon of the keyring run";
    const pid_t daemon = keyring_daemon_pid();
    // To kill(), process 0 means the caller's whole process group, so the test must stop here
    // before anything is frozen.
    ASSERT_GT(daemon, 0) << "the keyring fixture exports MRV_KEYRING_PID";
    const std::string folder = path_utf8(data_dir());

    auto store = open_system_credential_store(500ms);
    // Written while the daemon still answers: it proves that the store works, and leaves an entry
    // for the check at the end.
    ASSERT_TRUE(store->write(folder, "jwt", "before"));
    {
        // Lasts for this block only; the checks after it need a daemon that answers again.
        const FrozenProcess frozen(daemon);
        EXPECT_EQ(store->read(folder, "jwt"), std::nullopt);
        EXPECT_FALSE(store->available());

        // A store that meets the frozen daemon at start keeps its credentials in memory.
        auto other = open_system_credential_store(500ms);
        Config config("MiravelPC", "config.json", other);
        // Without an answer the credential is empty, although the keyring does hold "before" for
        // it.
        EXPECT_EQ(config.get("jwt"), "");
        config.set("refresh_token", "in-memory");
        EXPECT_EQ(config.get("refresh_token"), "in-memory");
        EXPECT_FALSE(file_json().contains("refresh_token"));
    }
    // The daemon answers again, but a store that gave up stays given up for the run.
    EXPECT_FALSE(store->write(folder, "jwt", "after"));
    EXPECT_EQ(store->read(folder, "jwt"), std::nullopt);

    auto fresh = open_system_credential_store(3s);
    EXPECT_EQ(fresh->read(folder, "jwt"), "before");
    // The token set while the daemon was frozen stayed in that store's memory and was not
    // delivered afterwards.
    EXPECT_EQ(fresh->read(folder, "refresh_token"), std::nullopt);
    EXPECT_TRUE(fresh->available());
}

// Each write announces the declared keys whose value it changed, once the value is stored: a
// subscriber reads the new value, and of a group every member.
TEST_F(ConfigTest, ChangedSettingsAreAnnouncedOnceStored) {
    Config config("MiravelPC");
    std::vector<std::pair<SettingKey, Json>> heard;
    // The callback reads the store it is called from, so the announcement must not be made under a
    // lock that get needs. The returned token has to be kept, as the subscription ends with it.
    const auto subscription = config.subscribe([&](SettingKey key) {
        // Records the values as they are at the moment of the call, which is how an announcement
        // made too early would be caught.
        heard.emplace_back(key, Json{config.get("theme"), config.get("user_name")});
    });
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::pair<SettingKey, Json>> heard;
    };
    // The rows build on each other: the second repeats the theme set by the first, and the last
    // expects the theme left by the row before it, so their order matters.
    const Case cases[] = {
        {"a new value",
         [&] { config.set("theme", "Светлая"); },
         {{SettingKey::Theme, {"Светлая", ""}}}},
        {"the same value again", [&] { config.set("theme", "Светлая"); }, {}},
        {"an undeclared key", [&] { config.set("no_such_setting", 1); }, {}},
        {"in memory only",
         [&] { config.set("theme", "Авто", false); },
         {{SettingKey::Theme, {"Авто", ""}}}},
        {"a group, one member unchanged",
         [&] {
             // Theme already has this value and is not announced. Both calls that do come see the
             // new name, which shows that the whole group is stored before the first of them.
             config.update({{"user_name", "Анна"}, {"theme", "Авто"}, {"threads", 4}});
         },
         {{SettingKey::UserName, {"Авто", "Анна"}}, {SettingKey::Threads, {"Авто", "Анна"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous row's calls but not the store's values, which carry over.
        heard.clear();
        c.write();
        EXPECT_EQ(heard, c.heard);
    }
}

// A subscriber that throws neither fails the write nor keeps the others from hearing of it; a
// subscription that is gone hears nothing, also when it ended itself while hearing.
TEST_F(ConfigTest, SubscriptionsEndWithTheirTokenAndOneBrokenSubscriberHarmsNone) {
    Config config("MiravelPC");
    std::vector<std::string> heard;
    // Subscribed first, so its exception comes before the others have been called and would cut
    // them off if it got out.
    const auto broken = config.subscribe([&](SettingKey) {
        heard.emplace_back("broken");
        throw std::runtime_error("broken subscriber");
    });
    const auto kept = config.subscribe([&](SettingKey) { heard.emplace_back("kept"); });
    auto gone = config.subscribe([&](SettingKey) { heard.emplace_back("gone"); });
    // Declared ahead of the subscription so that the callback can refer to its own token and end
    // itself.
    SettingChanges::Subscription once;
    once = config.subscribe([&](SettingKey) {
        heard.emplace_back("once");
        // Ends the subscription from inside its own call, on the same thread; waiting for that
        // call to finish here would never end.
        once.reset();
    });
    gone.reset();

    EXPECT_NO_THROW(config.set("theme", "Светлая"));
    EXPECT_EQ(config.get("theme"), "Светлая");
    EXPECT_NO_THROW(config.set("theme", "Авто"));
    // The first set reaches broken, kept and once in the order they subscribed; the second reaches
    // only broken and kept. The one reset before the first write is never heard.
    EXPECT_EQ(heard, (std::vector<std::string>{"broken", "kept", "once", "broken", "kept"}));
}

// Settings are written from workers: the end of a subscription waits for a call under way on
// another thread, so that what the subscriber uses can go as soon as it returns.
TEST_F(ConfigTest, EndingASubscriptionWaitsForItsCallOnAnotherThread) {
    Config config("MiravelPC");
    std::atomic<bool> entered = false;
    std::atomic<bool> finished = false;
    // The pause between the two flags holds the call open for 200 ms, long enough for the reset
    // below to meet it half-way.
    auto subscription = config.subscribe([&](SettingKey) {
        entered = true;
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    std::thread writer([&] { config.set("theme", "Светлая"); });
    while (!entered) std::this_thread::yield();
    // Runs only once the callback has been entered. Had it returned without waiting, finished
    // would still be false in the check that follows.
    subscription.reset();
    EXPECT_TRUE(finished);
    writer.join();
}

}  // namespace
}  // namespace mrv
