/*
 * Picks the name of the first listed interface that is up and not called lo; an unreadable list
 * gives the same empty text as no match.
 */
#include "cli/host_info.h"

#include "platform/network_interfaces.h"
#include "util/utf8.h"

namespace mrv::cli {

std::string network_name() {
    const auto interfaces = list_network_interfaces();
    if (!interfaces) return {};
    for (const NetworkInterface& net_interface : *interfaces)
        if (net_interface.up && net_interface.name != "lo")
            return utf8_repaired(net_interface.name);
    return {};
}

}  // namespace mrv::cli
