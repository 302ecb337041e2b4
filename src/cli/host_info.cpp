#include "cli/host_info.h"

#include "platform/network_interfaces.h"
#include "util/utf8.h"

namespace mrv::cli {

std::string network_name() {
    const auto interfaces = list_network_interfaces();
    if (!interfaces) return {};
    for (const NetworkInterface& interface : *interfaces)
        if (interface.up && interface.name != "lo") return utf8_repaired(interface.name);
    return {};
}

}  // namespace mrv::cli
