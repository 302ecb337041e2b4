/*
 * Starts a child process from a ChildRun and waits for it within a time limit. The constructor
 * builds the child's arguments and environment as strings, turns them into the null-terminated
 * pointer arrays posix_spawn takes, and keeps the pid. wait() then polls that pid and reaps the
 * child, killing it first if time runs out.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace mrv::test {
namespace {

// A variable named in `run.env` is left out of the inherited entries, then added back only if it
// has a value: LANG without a value disappears, LANG with "C" replaces the inherited one.
std::vector<std::string> child_environment(const ChildRun& run) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [changed, value] : run.env) replaced = replaced || changed == name;
        if (!replaced) env.push_back(text);
    }
    for (const auto& [name, value] : run.env)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

// The pointers lead into `texts`, which must outlive the list and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

ChildProcess::ChildProcess(const ChildRun& run) {
    std::vector<std::string> argv_texts{run.program};
    argv_texts.insert(argv_texts.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env_texts = child_environment(run);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, run.out_path.c_str(), flags, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, run.err_path.c_str(), flags, 0600);
    // File actions run in the order they were added, so relative output paths are resolved before
    // the folder changes.
    if (!run.dir.empty()) posix_spawn_file_actions_addchdir_np(&files, run.dir.c_str());
    const int rc =
        posix_spawn(&pid_, run.program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number instead of setting errno.
    if (rc != 0) throw std::runtime_error("posix_spawn " + run.program + ": " + std::strerror(rc));
}

int ChildProcess::wait(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        // Checked after waitpid, so a child that has already ended is reaped even with a bound of
        // zero.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mrv::test
