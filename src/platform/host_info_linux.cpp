#include "platform/host_info.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace mrv {

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string os_description() {
    utsname info{};
    if (uname(&info) != 0) return "Linux";
    return std::string(info.sysname) + " " + info.release + " " + info.machine;
}

}  // namespace mrv
