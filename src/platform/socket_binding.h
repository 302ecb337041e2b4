#pragma once
// Ties a new socket to one network interface, so that its connection leaves through it whatever
// the routing table says: on Linux the device (SO_BINDTODEVICE) and the interface's address, on
// Windows the interface for unicast (IP_UNICAST_IF / IPV6_UNICAST_IF) and the address.

#include <optional>
#include <string>

#include "platform/network_interfaces.h"

namespace mrv {

// Binds the not yet connected `fd` to `interface` and its `address`, of the socket's family.
// Nothing on success, else the system's reason.
std::optional<std::string> bind_to_interface(int fd, const NetworkInterface& net_interface,
                                             const InterfaceAddress& address);

}  // namespace mrv
