#include "cli/host_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "platform/network_interfaces.h"

namespace mrv::cli {

std::string hostname() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string os_info() {
    utsname info{};
    if (uname(&info) != 0) return "Linux";
    return std::string(info.sysname) + " " + info.release + " " + info.machine;
}

std::string network_name() {
    const auto interfaces = list_network_interfaces();
    if (!interfaces) return {};
    for (const NetworkInterface& interface : *interfaces)
        if (interface.up && interface.name != "lo") return interface.name;
    return {};
}

}  // namespace mrv::cli
