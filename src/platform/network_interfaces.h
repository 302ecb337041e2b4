#pragma once
// The computer's network interfaces as the operating system lists them.

#include <optional>
#include <string>
#include <vector>

namespace mrv {

struct NetworkInterface {
    std::string name;  // UTF-8; on Windows the adapter's friendly name
    bool up = false;
    // The system itself knows the interface as a radio (802.11) link. Names alone miss these on
    // Linux, where wireless devices are usually called wlp2s0 and the like.
    bool wireless = false;
};

// Every interface once, in the system's order; nothing when the list cannot be obtained.
std::optional<std::vector<NetworkInterface>> list_network_interfaces();

}  // namespace mrv
