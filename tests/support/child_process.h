#pragma once
// Runs a program of ours as a child, its output in files. posix_spawn does the fork and exec in
// one step, so the child never runs code of this (multi-threaded) test process: after a plain
// fork, setenv or freopen could wait forever on a lock another thread held at the fork.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mrv::test {

struct ChildRun {
    std::string program;
    std::vector<std::string> args;
    // Variables to set, or (without a value) to remove, on top of this process's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string out_path;  // the child's standard output and error go to these files
    std::string err_path;
    std::string dir;  // the child's current folder; this process's when empty
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildRun& run);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status; -1 for a child killed by a signal, or still running after `bound` (then
    // it is killed, so that a hang fails the test instead of stalling the suite).
    int wait(std::chrono::seconds bound = std::chrono::seconds(120));

private:
    pid_t pid_ = -1;
};

}  // namespace mrv::test
