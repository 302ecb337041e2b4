#pragma once
// Whether this computer reaches the network over Wi-Fi or a wire, as sent with saved measurements.

#include <string>
#include <vector>

#include "platform/network_interfaces.h"

namespace mrv {

// "WIFI" when an interface that is up is a radio link, or its name (in lower case, Unicode-aware)
// contains "wi-fi", "wifi", "wlan", "wireless" or "беспровод"; "ETHERNET" otherwise.
std::string classify_network(const std::vector<NetworkInterface>& interfaces);

// classify_network() of this computer's interfaces; "ETHERNET" when they cannot be listed.
std::string detect_network_type();

}  // namespace mrv
