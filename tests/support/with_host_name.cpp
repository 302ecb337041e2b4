// mrv_with_host_name NAME PROGRAM [ARGS...]: runs PROGRAM on a computer named NAME, as the
// system gives any bytes an administrator chose. The name is set in a UTS namespace of its own,
// inside a user namespace (the user mapped to itself) when not run as root. Exits 77 when the
// system allows neither.

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int CANNOT = 77;

bool write_file(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool own_uts_namespace() {
    if (unshare(CLONE_NEWUTS) == 0) return true;
    const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    return unshare(CLONE_NEWUSER | CLONE_NEWUTS) == 0 &&
           write_file("/proc/self/setgroups", "deny") &&
           write_file("/proc/self/uid_map", uid + " " + uid + " 1") &&
           write_file("/proc/self/gid_map", gid + " " + gid + " 1");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mrv_with_host_name NAME PROGRAM [ARGS...]\n");
        return 2;
    }
    if (!own_uts_namespace() || sethostname(argv[1], std::strlen(argv[1])) != 0) {
        std::perror("mrv_with_host_name");
        return CANNOT;
    }
    execv(argv[2], argv + 2);
    std::perror("mrv_with_host_name: execv");
    return 127;
}
