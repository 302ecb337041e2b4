/*
 * Starts the dev site as a child process and learns its address from the child's standard output.
 * The constructor makes the certificates if needed, spawns the program with port 0, and keeps the
 * address from the first line it prints. The destructor ends the child, so each object owns one
 * process.
 */
#include "support/devsite_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace devsite_test {

const std::string& certs_dir() {
    // The initialiser runs once per process. If it throws, the static stays unset and the next
    // call tries again.
    static const std::string dir = [] {
        const std::string path = std::string(MRV_DEVSITE_WORK_DIR) + "/certs";
        std::filesystem::create_directories(path);
        const std::string command = std::string("sh '") + MRV_MAKE_CERTS + "' '" + path + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot make the test certificates");
        return path;
    }();
    return dir;
}

DevSite::DevSite(std::vector<std::string> extra_args) {
    std::vector<std::string> args = {MRV_DEVSITE_PATH,
                                     "--port",
                                     "0",
                                     "--cert",
                                     certs_dir() + "/server.pem",
                                     "--key",
                                     certs_dir() + "/server.key",
                                     "--quiet"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end still open, reading from a child that died silently would never
    // reach end of file.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the dev site");
    }
    // The first line names the address; reading it also waits until the site accepts.
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    const bool got = stream && std::fgets(line, sizeof line, stream);
    // Closing the stream closes out[0] with it.
    if (stream) std::fclose(stream);
    const std::string text = got ? line : "";
    const std::string prefix = "listening on ";
    if (text.rfind(prefix, 0) != 0) {
        // A constructor that throws never gets its destructor run, so the child has to be killed
        // and reaped here.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the dev site did not start: " + text);
    }
    base_ = text.substr(prefix.size());
    while (!base_.empty() && (base_.back() == '\n' || base_.back() == '\r')) base_.pop_back();
}

DevSite::~DevSite() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Blocks until the child has gone, which also keeps it from lingering as a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace devsite_test
