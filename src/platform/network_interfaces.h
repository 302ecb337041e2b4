#pragma once
// The computer's network interfaces as the operating system lists them.

#include <optional>
#include <string>
#include <vector>

namespace mrv {

// What kind of link an interface is, as far as the system tells.
enum class InterfaceKind { Ethernet, Wifi, Mobile, Vpn, Loopback, Other };

struct InterfaceAddress {
    bool v6 = false;
    std::string text;  // numeric, without a scope or prefix length
};

struct NetworkInterface {
    std::string name;  // UTF-8; on Windows the adapter's friendly name
    bool up = false;
    // The system itself knows the interface as a radio (802.11) link, a tunnel and so on. Names
    // alone miss these on Linux, where wireless devices are usually called wlp2s0 and the like.
    InterfaceKind kind = InterfaceKind::Other;
    unsigned index = 0;            // the system's number for the interface
    std::optional<int> link_mbps;  // the negotiated speed, where the system says it
    std::vector<InterfaceAddress> addresses;
};

// "ethernet", "wifi", "mobile", "vpn", "loopback", "other": the names in records and files.
const char* interface_kind_name(InterfaceKind kind);
// The kind a name stands for; nothing for an unknown name.
std::optional<InterfaceKind> interface_kind_from_name(const std::string& name);

// Every interface once, in the system's order; nothing when the list cannot be obtained.
std::optional<std::vector<NetworkInterface>> list_network_interfaces();

}  // namespace mrv
