#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/network_interfaces.h"

namespace mrv {
namespace {

// cfg80211 gives every wireless netdev a phy80211 link; older wireless extensions a "wireless"
// folder.
bool is_wireless(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path("/sys/class/net") / name;
    std::error_code ec;
    return std::filesystem::exists(dir / "phy80211", ec) ||
           std::filesystem::exists(dir / "wireless", ec);
}

}  // namespace

std::optional<std::vector<NetworkInterface>> list_network_interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;

    // getifaddrs lists an interface once per address family.
    std::vector<NetworkInterface> result;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        const std::string name = entry->ifa_name;
        const bool up = (entry->ifa_flags & IFF_UP) != 0;
        auto known = std::find_if(result.begin(), result.end(),
                                  [&](const NetworkInterface& i) { return i.name == name; });
        if (known != result.end()) {
            known->up = known->up || up;
        } else {
            result.push_back({name, up, false});
        }
    }
    freeifaddrs(list);

    for (auto& iface : result) iface.wireless = is_wireless(iface.name);
    return result;
}

}  // namespace mrv
