/*
 * Starts programs by forking twice and calling exec in the grandchild, so that the started program
 * is not a direct child of this process and never has to be waited for. The middle child exits at
 * once and is reaped here, while a close-on-exec pipe carries the error number of a failed exec
 * back. start_detached therefore returns only once the outcome of the exec is known. open_url
 * takes the same path and drops the error text.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace mrv {

std::filesystem::path current_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

long long current_pid() {
    return static_cast<long long>(::getpid());
}

bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string& error, ProcessGroup /*group*/) {
    std::vector<std::string> owned;
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `owned`, which must be complete by now, since adding
    // to it could move them. All this is built before the fork because allocating memory is not
    // async-signal-safe.
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            // If a standard stream was closed, open may have returned its number, which then has
            // to stay open.
            if (null_fd > 2) ::close(null_fd);
        }
        // Descriptors this process opened without close-on-exec must not leak into the program.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != report[1]) ::close(fd);
        ::execv(argv[0], argv.data());
        const int code = errno;
        [[maybe_unused]] auto n = ::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // The middle child ends right after its own fork, so this wait is short; without it the child
    // would remain a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A whole int means that exec failed. End of file means that exec closed the pipe or that
    // there was no grandchild, which the exit status below tells apart.
    if (got == static_cast<ssize_t>(sizeof code)) {
        error = program.string() + ": " + std::strerror(code);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "fork failed";
        return false;
    }
    return true;
}

void open_url(const std::string& url) {
    std::string ignored;
    start_detached("/usr/bin/xdg-open", {url}, ignored);
}

}  // namespace mrv
