// Version comparison, stored file names, header rules and the quoting of installer values.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "update/installer_script.h"
#include "update/release.h"
#include "update/update_manager.h"

namespace mrv {
namespace {

// Checks the update rules on plain strings and JSON, with no site, download or running program
// involved. Most tests walk a table and name the current row with SCOPED_TRACE, so a failure tells
// which input broke. Release JSON is either converted to a Release first, as for file names, or
// handed over raw, as for sizes and whole replies. The target system is a parameter of the naming,
// header and replacement rules, so Windows and Linux rows run side by side on either system. The
// last tests cover the text written into the PowerShell installer.
TEST(Versions, TupleTakesTheFirstFourRunsOfDigits) {
    // Missing elements are zero and a fifth run is dropped, so "1.2.3.4.5" gives {1, 2, 3, 4}. In
    // the last row the 31 letters leave room for one more character, so only the 1 of "12" is
    // read.
    const struct {
        std::string text;
        std::array<long long, 4> tuple;
    } cases[] = {
        {"2.10", {2, 10, 0, 0}},
        {"2.1.0-beta3", {2, 1, 0, 3}},
        {"", {0, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"v3", {3, 0, 0, 0}},
        // Only the first 32 characters count.
        {std::string(31, 'x') + "12", {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(version_tuple(c.text), c.tuple);
    }
}

TEST(Versions, NewerComparesElementByElement) {
    const struct {
        const char* latest;
        const char* current;
        bool newer;
    } cases[] = {
        {"2.10", "2.9", true},    {"2.9", "2.10", false}, {"2.1.0", "2.1.0", false},
        {"2.1.0.1", "2.1", true}, {"", "0.0.1", false},   {"3", "2.99.99", true},
    };
    for (const auto& c : cases) {
        // One side must be a std::string, since two char pointers cannot be joined with +.
        SCOPED_TRACE(std::string(c.latest) + " over " + c.current);
        EXPECT_EQ(is_newer(c.latest, c.current), c.newer);
    }
}

TEST(ReleaseNames, AreOnePlainNameInsideTheUpdatesFolder) {
    // Longer than the limit of 120 characters. On Windows ".exe" is added after the cut, so the
    // stored name has 124 characters.
    const std::string long_name(200, 'a');
    // A run of characters that are not accepted becomes a single "-": in "Miravel новый выпуск
    // 2.exe" everything between "Miravel" and "2" collapses, giving "Miravel-2.exe". Windows adds
    // ".exe" unless the name already ends in .exe, .zip or .msi in any letter case. That happens
    // before the check for dots alone, so ".." becomes "...exe" there and is kept, while on Linux
    // it falls back to the default name.
    const struct {
        Json release;
        HostOs os;
        std::string name;
    } cases[] = {
        {{{"version", "2.2.0"}}, HostOs::Windows, "Miravel-desktop-2.2.0.exe"},
        {{{"version", "2.2.0"}}, HostOs::Linux, "Miravel-desktop-2.2.0"},
        {{{"version", "2.2.0"}, {"file_name", ""}}, HostOs::Linux, "Miravel-desktop-2.2.0"},
        {{{"file_name", "Миравел новый  выпуск.exe"}}, HostOs::Windows, "-.exe"},
        {{{"file_name", "Miravel новый выпуск 2.exe"}}, HostOs::Windows, "Miravel-2.exe"},
        {{{"file_name", long_name}}, HostOs::Windows, std::string(120, 'a') + ".exe"},
        {{{"file_name", long_name}}, HostOs::Linux, std::string(120, 'a')},
        {{{"file_name", "SETUP.ZIP"}}, HostOs::Windows, "SETUP.ZIP"},
        {{{"file_name", "setup.Msi"}}, HostOs::Windows, "setup.Msi"},
        {{{"file_name", "miravel-linux"}}, HostOs::Linux, "miravel-linux"},
        {{{"file_name", "../../bin/sh"}}, HostOs::Linux, "..-..-bin-sh"},
        {{{"file_name", "..\\..\\Windows\\x.exe"}}, HostOs::Windows, "..-..-Windows-x.exe"},
        {{{"file_name", "/etc/passwd"}}, HostOs::Linux, "-etc-passwd"},
        // Dots alone would name the folder or its parent: the default name is used instead.
        {{{"version", "2.2.0"}, {"file_name", ".."}}, HostOs::Linux, "Miravel-desktop-2.2.0"},
        {{{"version", "2.2.0"}, {"file_name", "."}}, HostOs::Linux, "Miravel-desktop-2.2.0"},
        {{{"version", ".."}, {"file_name", ".."}}, HostOs::Linux, "Miravel-desktop-.."},
        {{{"version", "2.2"}, {"file_name", ".."}}, HostOs::Windows, "...exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release.dump());
        const std::string name = release_file_name(c.release.get<Release>(), "desktop", c.os);
        EXPECT_EQ(name, c.name);
        // Both separators are refused whatever the system, so the name stays a single path
        // component on either one.
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\\'), std::string::npos);
        // The search also finds nothing in an empty string, so this rules out an empty name as
        // well as "." and "..".
        EXPECT_NE(name.find_first_not_of('.'), std::string::npos);
    }
}

TEST(ReleaseSizes, AnyNumberGivesASizeTheDownloadCanCheck) {
    constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
    constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
    // Missing, null and empty sizes, and a release that is no object, all give 0, and fractions
    // are cut, so 1500.9 gives 1500. 9223372036854775808.0 is 2^63, one above MAX. Converting such
    // a double directly to the integer type is undefined behaviour, which is why out-of-range
    // values have to be clamped to MAX or MIN first.
    const struct {
        Json release;
        std::int64_t size;
    } cases[] = {
        {Json::object(), 0},
        {{{"file_size", nullptr}}, 0},
        {{{"file_size", 1048576}}, 1048576},
        {{{"file_size", 1500.9}}, 1500},
        {{{"file_size", "2048"}}, 2048},
        {{{"file_size", ""}}, 0},
        // Beyond the 64-bit integers: no file has that size, so the size check refuses it.
        {{{"file_size", 1e30}}, MAX},
        {{{"file_size", 9223372036854775808.0}}, MAX},
        {{{"file_size", -1e30}}, MIN},
        {Json::array({1}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release.dump());
        EXPECT_EQ(expected_file_size(c.release), c.size);
    }
    // A text that is no number throws here instead of passing as 0. Reading a whole Release turns
    // the same input into an empty file_size, as the next test shows.
    EXPECT_THROW(expected_file_size({{"file_size", "big"}}), std::invalid_argument);
}

TEST(Releases, AreReadAsLenientlyAsTheServiceWritesThem) {
    // Members not named in an expected Release keep their defaults, and whole objects are
    // compared, so a value read into the wrong member fails too. A number becomes text without a
    // needless fraction, 3.0 giving "3". The flag accepts true or the number 1, but the text
    // "true" leaves it false.
    const struct {
        const char* what;
        Json json;
        Release release;
    } cases[] = {
        {"every member",
         {{"version", "2.2.0"},
          {"title", "Miravel 2.2.0"},
          {"notes", "Исправления."},
          {"published_at", "2025-03-01 12:34:56"},
          {"file_size", 262144},
          {"mandatory", true},
          {"download_url", "https://miravel.example/d/m"},
          {"sha256", "ab12"},
          {"file_name", "Miravel-2.2.0-linux"}},
         {.version = "2.2.0",
          .title = "Miravel 2.2.0",
          .notes = "Исправления.",
          .published_at = "2025-03-01 12:34:56",
          .file_size = 262144,
          .mandatory = true,
          .download_url = "https://miravel.example/d/m",
          .sha256 = "ab12",
          .file_name = "Miravel-2.2.0-linux"}},
        {"numbers sent as texts and texts as numbers",
         {{"version", 3.0}, {"file_size", "2048"}, {"mandatory", 1}, {"title", 7}},
         {.version = "3", .title = "7", .file_size = 2048, .mandatory = true}},
        {"a flag only true or a number counts",
         {{"mandatory", "true"}, {"file_size", nullptr}},
         {.mandatory = false}},
        {"a size text that is no number", {{"file_size", "big"}}, {.file_size = std::nullopt}},
        {"no members", Json::object(), {}},
        {"no object", Json::array({1, 2}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.json.get<Release>(), c.release);
    }
}

// Two questions are kept apart: whether the service answered, and whether it announced something.
// An answer needs an object whose success is the boolean true. A release also needs needs_update
// as the boolean true and a non-empty object in latest, so the text "true" in needs_update still
// counts as answered but announces nothing.
TEST(Releases, ACheckAnnouncesOnlyANeededNonEmptyRelease) {
    const Json latest = {{"version", "2.2.0"}};
    const struct {
        const char* what;
        std::optional<Json> reply;
        bool answered;
        std::optional<std::string> version;
    } cases[] = {
        {"no reply", std::nullopt, false, std::nullopt},
        {"no object", Json::array({1}), false, std::nullopt},
        {"success as text", Json{{"success", "true"}, {"needs_update", true}, {"latest", latest}},
         false, std::nullopt},
        {"up to date", Json{{"success", true}, {"needs_update", false}, {"latest", latest}}, true,
         std::nullopt},
        {"needed, nothing named", Json{{"success", true}, {"needs_update", true}}, true,
         std::nullopt},
        {"needed, empty release",
         Json{{"success", true}, {"needs_update", true}, {"latest", Json::object()}}, true,
         std::nullopt},
        {"needed, release no object",
         Json{{"success", true}, {"needs_update", true}, {"latest", "2.2.0"}}, true, std::nullopt},
        {"needed as text", Json{{"success", true}, {"needs_update", "true"}, {"latest", latest}},
         true, std::nullopt},
        {"needed", Json{{"success", true}, {"needs_update", true}, {"latest", latest}}, true,
         "2.2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateCheck check = update_check_of(c.reply);
        EXPECT_EQ(check.answered, c.answered);
        // Asserted, not just expected: the check below dereferences the release whenever the row
        // names a version.
        ASSERT_EQ(check.release.has_value(), c.version.has_value());
        if (c.version) {
            EXPECT_EQ(check.release->version, *c.version);
        }
    }
}

TEST(ReleaseNames, HeaderRulesOfEachSystem) {
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // escape before it.
    const std::string elf(
        "\x7f"
        "ELF",
        4);
    // On Linux the file name does not help: without the full four-byte ELF mark the file is
    // refused. On Windows the name selects the mark: .msi has its own, while .exe and even .zip
    // names need "MZ", so a "PK" head is refused. An empty or cut-off head fails. The "MZ\x90\x00"
    // heads hold three bytes, since the string ends at the zero.
    const struct {
        std::string head, name;
        HostOs os;
        bool ok;
    } cases[] = {
        {elf, "miravel", HostOs::Linux, true},
        {"MZ\x90\x00", "miravel", HostOs::Linux, false},
        {"\x7f"
         "EL",
         "miravel", HostOs::Linux, false},
        {"#!/b", "miravel.msi", HostOs::Linux, false},
        {"MZ\x90\x00", "a.exe", HostOs::Windows, true},
        {"MZ", "A.ZIP", HostOs::Windows, true},
        {"PK\x03\x04", "a.zip", HostOs::Windows, false},
        {"\xd0\xcf\x11\xe0", "a.MSI", HostOs::Windows, true},
        {elf, "a.exe", HostOs::Windows, false},
        {"", "a.exe", HostOs::Windows, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_executable_header(c.head, c.name, c.os), c.ok);
    }
}

TEST(ReleaseNames, DirectReplacementOnlyForProgramFiles) {
    // On Windows both the running program and the new file must end in .exe, in any letter case,
    // so a program run through "python" is not replaced directly. On Linux .zip and .msi are
    // excluded, but "miravel-2.2.0" passes although its name ends in something like an extension.
    const struct {
        const char* exe;
        const char* file;
        HostOs os;
        bool direct;
    } cases[] = {
        {"C:/p/Miravel.exe", "C:/u/new.EXE", HostOs::Windows, true},
        {"C:/p/Miravel.exe", "C:/u/new.msi", HostOs::Windows, false},
        {"C:/p/python", "C:/u/new.exe", HostOs::Windows, false},
        {"/opt/miravel/miravel", "/u/miravel-2.2.0", HostOs::Linux, true},
        {"/opt/miravel/miravel", "/u/miravel.zip", HostOs::Linux, false},
        {"/opt/miravel/miravel", "/u/miravel.msi", HostOs::Linux, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " <- " + c.file);
        EXPECT_EQ(direct_replacement_applies(c.exe, c.file, c.os), c.direct);
    }
}

TEST(InstallerQuoting, PowerShellLiteralsDoubleEveryQuoteMark) {
    // Inside single quotes PowerShell expands neither $ nor backticks, so only quote marks need
    // care. It also accepts the curly marks U+2018 and U+2019 as single quotes, so each of these
    // is doubled with itself: one \xE2\x80\x99 becomes two.
    const struct {
        std::string text, quoted;
    } cases[] = {
        {"", "''"},
        {"C:\\Program Files\\Miravel.exe", "'C:\\Program Files\\Miravel.exe'"},
        {"it's", "'it''s'"},
        {"$env:TEMP `n $(calc)", "'$env:TEMP `n $(calc)'"},
        {"a\xE2\x80\x99; calc; \xE2\x80\x98",
         "'a\xE2\x80\x99\xE2\x80\x99; calc; \xE2\x80\x98\xE2\x80\x98'"},
        {"Загрузки", "'Загрузки'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ps_quote(c.text), c.quoted);
    }
}

TEST(InstallerQuoting, PowerShellScriptSetsItsParametersAsLiterals) {
    InstallerParams p;
    p.pid_to_wait = 4242;
    p.target = "C:\\Users\\O'Brien\\Miravel.exe";
    p.source = "C:\\Users\\O'Brien\\AppData\\Local\\MiravelPC\\updates\\new $x.exe";
    p.args = "--updated";
    const std::string script = ps_installer(p);
    // The line ending is part of the search, so nothing may follow the value on its line. The
    // process id is written as a bare number, the paths as quoted literals.
    EXPECT_NE(script.find("$pidToWait = 4242\r\n"), std::string::npos);
    EXPECT_NE(script.find("$target = 'C:\\Users\\O''Brien\\Miravel.exe'\r\n"), std::string::npos);
    EXPECT_NE(script.find("$source = 'C:\\Users\\O''Brien\\AppData\\Local\\MiravelPC\\updates\\"
                          "new $x.exe'\r\n"),
              std::string::npos);
    EXPECT_NE(script.find("$argsList = '--updated'\r\n"), std::string::npos);
    // The steps in their order: wait, pause, copy, start, delete itself.
    const std::size_t wait = script.find("Get-Process -Id $pidToWait");
    const std::size_t copy = script.find("Copy-Item -LiteralPath $source -Destination $target");
    const std::size_t start = script.find("Start-Process -FilePath $target -ArgumentList");
    const std::size_t remove = script.find("Remove-Item -LiteralPath $MyInvocation");
    // These must come before the order checks: npos is the largest size_t, so a missing later step
    // would still compare as coming after the others.
    ASSERT_NE(wait, std::string::npos);
    ASSERT_NE(copy, std::string::npos);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(remove, std::string::npos);
    EXPECT_LT(wait, copy);
    EXPECT_LT(copy, start);
    EXPECT_LT(start, remove);
}

}  // namespace
}  // namespace mrv
