// Replacing the running program for real in a throw-away folder: at once, through the generated
// sh script, and the script itself with paths that try to break out of their quotes.

#include <fcntl.h>

#include "update/installer_script.h"
#include "update/update_fixture.h"

namespace mrv::test {
namespace {

// Installs over a program file for real and judges the outcome by what is left outside the
// manager: the program's bytes, its ".old" backup, the scripts in the temporary folder and the
// ".args" file that a started recorder writes. SetUp lays out an old program and a download, and
// each fixture test then builds its own manager, varying the script folder, the process to wait
// for or the state of the disk. One test goes through check, download and install in that order.
// The last one leaves the manager out and runs the text of sh_installer itself.
const std::string OLD_PROGRAM = "#!/bin/sh\nexit 0\n";

class InstallTest : public UpdateTest {
protected:
    void SetUp() override {
        fs::create_directories(program_dir);
        write_all(exe, OLD_PROGRAM);
        fs::permissions(exe, fs::perms::owner_all);
        fs::create_directories(updates());
        // A plain stream creates the download without execute permission, so a recorder that
        // starts also shows that installing made the file executable.
        write_all(download, recorder_bytes());
    }
    // Finds leftover scripts by name prefix, directly in the temporary folder and not below it. An
    // empty list after an install means that no script was needed or that it has already deleted
    // itself.
    std::vector<fs::path> scripts() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(temp.path()))
            if (e.path().filename().string().rfind("mrv_update_", 0) == 0)
                found.push_back(e.path());
        return found;
    }

    TempDir temp;
    // These initialisers use home and config, which exist by now because the base class is built
    // first, and exe needs program_dir, so the declaration order matters. The space in the folder
    // name also tests how paths are passed to the script.
    fs::path program_dir = home.path() / "Program Files" / "Miravel";
    fs::path exe = program_dir / "miravel";
    fs::path download = config->dir() / "updates" / "miravel-2.2.0";
};

TEST_F(InstallTest, DirectReplacementSwapsTheProgramAndStartsIt) {
    UpdateManager manager(config, "desktop", "2.1.0", logger(),
                          {site.base(), exe, temp.path(), {}});
    ASSERT_TRUE(manager.install(download, "--updated"));
    EXPECT_EQ(read_all(exe), recorder_bytes());
    EXPECT_EQ(read_all(exe.string() + ".old"), OLD_PROGRAM);
    // The direct way uses up the download, while the script leaves it where it was.
    EXPECT_FALSE(fs::exists(download));
    EXPECT_TRUE(scripts().empty());
    const auto args = recorded_args(exe);
    // Asserted because the optional is dereferenced next. It is empty if no ".args" file appeared
    // within 600 waits of 100 ms, one minute.
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (std::vector<std::string>{"started", "--updated"}));
    EXPECT_TRUE(logs().empty());

    // The next start removes what the replacement left behind.
    cleanup_old_executable(exe);
    EXPECT_FALSE(fs::exists(exe.string() + ".old"));
    EXPECT_TRUE(fs::exists(exe));
}

TEST_F(InstallTest, DirectReplacementWithoutArgumentsAndAStaleOldFile) {
    // A backup left by an earlier update must not block the next one: afterwards ".old" has to
    // hold the program just replaced, not this text.
    write_all(exe.string() + ".old", "from the update before");
    UpdateManager manager(config, "desktop", "2.1.0", logger(),
                          {site.base(), exe, temp.path(), {}});
    ASSERT_TRUE(manager.install(download));
    EXPECT_EQ(read_all(exe.string() + ".old"), OLD_PROGRAM);
    const auto args = recorded_args(exe);
    ASSERT_TRUE(args);
    // No empty argument may be passed on. The recorder writes a line for each argument, so an
    // empty one would show here as {"started", ""}.
    EXPECT_EQ(*args, std::vector<std::string>{"started"});
}

TEST_F(InstallTest, MissingDownloadInstallsNothing) {
    UpdateManager manager(config, "desktop", "2.1.0", logger(),
                          {site.base(), exe, temp.path(), {}});
    // SetUp has made the updates folder, so only the file itself is missing. The install is
    // refused without a log line or a script.
    EXPECT_FALSE(manager.install(updates() / "nothing-here", "--updated"));
    EXPECT_EQ(read_all(exe), OLD_PROGRAM);
    EXPECT_TRUE(scripts().empty());
    EXPECT_TRUE(logs().empty());
}

TEST_F(InstallTest, ScriptThatCannotBeWrittenLeavesEverythingAsItWas) {
    UpdateManager manager(config, "desktop", "2.1.0", logger(),
                          {site.base(), exe, temp.path() / "no such folder", {}});
    // A ".zip" name rules out direct replacement, so the install has to write a script, which the
    // missing folder above prevents.
    const fs::path archive = updates() / "miravel.zip";
    fs::copy_file(download, archive);
    EXPECT_FALSE(manager.install(archive, "--updated"));
    EXPECT_EQ(read_all(exe), OLD_PROGRAM);
    EXPECT_TRUE(fs::exists(archive));
    const auto texts = logs();
    ASSERT_EQ(texts.size(), 1u);
    // A search limited to position 0 is a test for the prefix. The text after it is the reason for
    // the failure and is left open.
    EXPECT_EQ(texts[0].rfind("Установка обновления: ", 0), 0u) << texts[0];
}

// The ".old" name is taken by a folder that cannot be removed, so the rename fails; the program
// is put back and the script takes over, waiting for a process that then exits.
TEST_F(InstallTest, FailedDirectReplacementFallsBackToTheScript) {
    // The inner folder is needed: a plain remove would delete an empty ".old" folder, and the
    // rename would then succeed.
    fs::create_directories(exe.string() + ".old/busy");
    // The script deletes itself when done, so the one-second sleep keeps it waiting long enough
    // for the checks on its count and permissions to find it.
    const pid_t waited = spawn({"/bin/sleep", "1"});
    ASSERT_GT(waited, 0);
    UpdateManager manager(config, "desktop", "2.1.0", logger(),
                          {site.base(), exe, temp.path(), static_cast<long long>(waited)});
    // Kept and asserted only after waitpid, because a failing ASSERT leaves the test at once and
    // the child would stay unreaped.
    const bool started = manager.install(download, "--updated");
    // The script waits in the shared temporary folder, where only the user may read it.
    EXPECT_EQ(scripts().size(), 1u);
    for (const fs::path& script : scripts())
        EXPECT_EQ(fs::status(script).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    // Whatever happened, the process must be reaped for the script to see it gone.
    int status = 0;
    waitpid(waited, &status, 0);
    ASSERT_TRUE(started);
    const auto texts = logs();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Прямая установка не удалась, используем сценарий: ", 0), 0u)
        << texts[0];

    const auto args = recorded_args(exe);
    ASSERT_TRUE(args) << "the script never started the new program";
    EXPECT_EQ(*args, (std::vector<std::string>{"started", "--updated"}));
    EXPECT_EQ(read_all(exe), recorder_bytes());
    // The script leaves the download and removes itself.
    EXPECT_TRUE(fs::exists(download));
    // The new program may write its arguments before the script has finished, so the removal gets
    // up to 100 waits of 100 ms, ten seconds.
    for (int i = 0; i < 100 && !scripts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(scripts().empty());
}

// What the application does: ask, fetch the announced release, verify it and swap it in.
TEST_F(InstallTest, CheckedReleaseIsDownloadedVerifiedAndInstalled) {
    const std::string bytes = recorder_bytes();
    // Size and hash are computed from the same bytes that the site serves, so the download passes
    // verification. The handlers below hold reply and bytes by reference, so requests may only
    // come while this test body runs.
    const Json reply{{"success", true},
                     {"channel", "desktop"},
                     {"needs_update", true},
                     {"latest",
                      {{"version", "2.2.0"},
                       {"download_url", site.base() + "/downloads/Miravel-2.2.0-linux"},
                       {"file_name", "Miravel-2.2.0-linux"},
                       {"file_size", bytes.size()},
                       {"sha256", sha256_hex(bytes)}}}};
    site.route("GET", "/api_updates.php", [&](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, reply.dump());
    });
    site.route("GET", "/downloads/Miravel-2.2.0-linux",
               [&](const httplib::Request&, httplib::Response& res) {
                   res.set_content(bytes, "application/octet-stream");
               });
    UpdateManager manager(config, "desktop", "2.1.0", logger(),
                          {site.base(), exe, temp.path(), {}});
    const auto checked = manager.check(true);
    ASSERT_TRUE(checked);
    ASSERT_EQ((*checked)["needs_update"], true);
    const auto file = manager.download((*checked)["latest"].get<Release>());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, updates() / "Miravel-2.2.0-linux");
    ASSERT_TRUE(manager.install(*file, "--updated"));
    const auto args = recorded_args(exe);
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (std::vector<std::string>{"started", "--updated"}));
    EXPECT_EQ(read_all(exe), bytes);
    EXPECT_EQ(logs(), std::vector<std::string>{"Доступно обновление 2.2.0"});
}

// Folder names that would run commands or end the quoted word if the script quoted them badly.
TEST(InstallerScript, HostilePathsAreTakenLiterally) {
    const std::string names[] = {
        "with space",
        "it's",
        "$(touch PWNED)",
        "`touch PWNED`",
        "line\nbreak; touch PWNED",
        "'; touch PWNED; '",
        "\"$HOME\"",
        "-starts-with-dash",
        "Загрузки *",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // A fresh root for each name keeps one round's files from satisfying or failing the checks
        // of another.
        TempDir root;
        const fs::path dir = root.path() / name;
        fs::create_directories(dir / "updates");
        const fs::path target = dir / "miravel";
        const fs::path source = dir / "updates" / "miravel new";
        write_all(target, OLD_PROGRAM);
        write_all(source, recorder_bytes());
        // Without the execute bit on the source, the target can only start if the script sets it.
        fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path script = dir / "mrv_update_1.sh";

        // A process that has already exited and been reaped.
        const pid_t gone = spawn({"/bin/true"});
        ASSERT_GT(gone, 0);
        waitpid(gone, nullptr, 0);

        InstallerParams p;
        p.pid_to_wait = gone;
        p.target = target.string();
        p.source = source.string();
        p.args = "--updated $(touch PWNED) 'x'";
        p.script_path = script.string();
        write_all(script, sh_installer(p));
        ASSERT_EQ(run({"/bin/sh", script.string()}), 0);

        const auto args = recorded_args(target);
        ASSERT_TRUE(args);
        // The whole text arrives as one argument: neither split at its spaces, nor stripped of its
        // quotes, nor run as a command.
        EXPECT_EQ(*args, (std::vector<std::string>{"started", p.args}));
        EXPECT_EQ(read_all(target), recorder_bytes());
        EXPECT_TRUE(fs::exists(source));
        EXPECT_FALSE(fs::exists(script));
        for (const auto& e : fs::recursive_directory_iterator(root.path()))
            EXPECT_NE(e.path().filename(), "PWNED") << e.path();
        // An injected touch with a relative name writes to the shell's working directory, which is
        // inherited from this process, so that folder is checked besides the tree.
        EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
    }
}

}  // namespace
}  // namespace mrv::test
