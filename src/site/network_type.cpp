/*
 * Reduces the platform's list of interfaces to "WIFI" or "ETHERNET"; the first one found up and
 * wireless settles it.
 */
#include "site/network_type.h"

#include <array>
#include <string_view>

#include "util/utf8.h"

namespace mrv {
namespace {

// Keep new markers in lower case: they are compared with a lower-cased name.
constexpr std::array<std::string_view, 5> WIFI_MARKERS = {"wi-fi", "wifi", "wlan", "wireless",
                                                          "беспровод"};

}  // namespace

std::string classify_network(const std::vector<NetworkInterface>& interfaces) {
    for (const auto& iface : interfaces) {
        // An adapter that is down doesn't count, whatever its kind or name.
        if (!iface.up) continue;
        if (iface.kind == InterfaceKind::Wifi) return "WIFI";
        const std::string name = utf8_lower(iface.name);
        for (std::string_view marker : WIFI_MARKERS) {
            if (name.find(marker) != std::string::npos) return "WIFI";
        }
    }
    return "ETHERNET";
}

std::string detect_network_type() {
    const auto interfaces = list_network_interfaces();
    if (!interfaces) return "ETHERNET";
    return classify_network(*interfaces);
}

}  // namespace mrv
