/*
 * Builds the interface list from getifaddrs and completes it from /sys/class/net. A first pass
 * merges the entries that share a name, gathering their addresses and flags. A second pass then
 * sets the state, kind and speed of each interface, so the files in /sys are read once per
 * interface and not once per address.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/network_interfaces.h"

namespace mrv {
namespace {

// The kernel's ARPHRD_ numbers of /sys/class/net/<name>/type that tell a link apart.
constexpr int ARPHRD_ETHER_TYPE = 1;
constexpr int ARPHRD_NONE_TYPE = 65534;  // tun devices and WireGuard: no link-layer header

std::filesystem::path device_dir(const std::string& name) {
    return std::filesystem::path("/sys/class/net") / name;
}

bool present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<long> read_number(const std::filesystem::path& path) {
    std::ifstream in(path);
    long value = 0;
    // A file may open and still fail on reading, as the speed of a link that is down can; that
    // gives nothing, like a missing file.
    if (in >> value) return value;
    return std::nullopt;
}

bool uevent_says(const std::string& name, const std::string& line) {
    std::ifstream in(device_dir(name) / "uevent");
    for (std::string text; std::getline(in, text);)
        if (text == line) return true;
    return false;
}

// The order of the tests decides. A Wi-Fi device usually reports the Ethernet type 1 as well, so
// the type alone is consulted last.
InterfaceKind kind_of(const std::string& name, unsigned flags) {
    if ((flags & IFF_LOOPBACK) != 0) return InterfaceKind::Loopback;
    const std::filesystem::path dir = device_dir(name);
    // cfg80211 gives every wireless netdev a phy80211 link; older wireless extensions a
    // "wireless" folder.
    if (present(dir / "phy80211") || present(dir / "wireless")) return InterfaceKind::Wifi;
    if (uevent_says(name, "DEVTYPE=wwan")) return InterfaceKind::Mobile;
    const long type = read_number(dir / "type").value_or(0);
    // A tap device has type 1 like a network card, and its tun_flags file is what gives it away.
    // Any point-to-point link also lands here, even one that is not encrypted.
    if (present(dir / "tun_flags") || uevent_says(name, "DEVTYPE=wireguard") ||
        (flags & IFF_POINTOPOINT) != 0 || type == ARPHRD_NONE_TYPE)
        return InterfaceKind::Vpn;
    return type == ARPHRD_ETHER_TYPE ? InterfaceKind::Ethernet : InterfaceKind::Other;
}

// A link that is down, or a driver that does not know, reads as an error or -1.
std::optional<int> link_speed(const std::string& name) {
    const std::optional<long> speed = read_number(device_dir(name) / "speed");
    // The upper bound keeps the value within an int; -1 is dropped, while 1000 passes as a gigabit
    // link.
    if (!speed || *speed <= 0 || *speed > 100'000'000) return std::nullopt;
    return static_cast<int>(*speed);
}

std::optional<InterfaceAddress> address_of(const sockaddr* address) {
    // getifaddrs leaves the address null for an interface that has none.
    if (address == nullptr) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
        return InterfaceAddress{false, text};
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
        return InterfaceAddress{true, text};
    }
    // Link-layer entries end here: they add no address, but the caller still takes their name and
    // flags.
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<NetworkInterface>> list_network_interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;

    // getifaddrs lists an interface once per address (and once for its link).
    std::vector<NetworkInterface> result;
    // Runs parallel to result: flags[i] belongs to result[i], so both must grow together.
    std::vector<unsigned> flags;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        const std::string name = entry->ifa_name;
        // An eth0 with a link entry, an IPv4 and an IPv6 address comes up three times but ends as
        // one interface with two addresses.
        auto known = std::find_if(result.begin(), result.end(),
                                  [&](const NetworkInterface& i) { return i.name == name; });
        if (known == result.end()) {
            result.push_back({.name = name, .index = if_nametoindex(entry->ifa_name)});
            flags.push_back(0);
            // push_back may move the elements and invalidate known, so it is taken afresh.
            known = result.end() - 1;
        }
        flags[static_cast<std::size_t>(known - result.begin())] |= entry->ifa_flags;
        if (auto address = address_of(entry->ifa_addr)) known->addresses.push_back(*address);
    }
    // The names and addresses have been copied into strings by now, so nothing in result points
    // into the freed list.
    freeifaddrs(list);

    for (std::size_t i = 0; i < result.size(); ++i) {
        NetworkInterface& iface = result[i];
        iface.up = (flags[i] & IFF_UP) != 0;
        iface.kind = kind_of(iface.name, flags[i]);
        iface.link_mbps = link_speed(iface.name);
    }
    return result;
}

}  // namespace mrv
