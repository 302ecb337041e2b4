/*
 * Turns connection and traffic values into short Russian texts, with no state kept and no order of
 * calls required. The connection line joins the kind's label with the formatted speed. Both
 * traffic texts add download and upload first, then choose a unit for the sum.
 */
#include "site/connection_text.h"

#include <algorithm>

#include "util/format.h"

namespace mrv {

const char* interface_kind_label(InterfaceKind kind) {
    switch (kind) {
        case InterfaceKind::Ethernet:
            return "Ethernet";
        case InterfaceKind::Wifi:
            return "Wi-Fi";
        case InterfaceKind::Mobile:
            return "Мобильная сеть";
        case InterfaceKind::Vpn:
            return "VPN";
        case InterfaceKind::Loopback:
            return "Локальная петля";
        // With no default label, a compiler can warn about a new kind left out here; until
        // handled, it too shows as "Сеть".
        case InterfaceKind::Other:
            break;
    }
    return "Сеть";
}

std::string link_speed_text(int mbps) {
    if (mbps < 1000) return std::to_string(mbps) + " Мбит/с";
    if (mbps % 1000 == 0) return std::to_string(mbps / 1000) + " Гбит/с";
    // One decimal is enough for whole hundreds: 2500 gives 2.5, while 1250 needs two and gives
    // 1.25.
    return format_fixed(mbps / 1000.0, mbps % 100 == 0 ? 1 : 2) + " Гбит/с";
}

std::string connection_line(const ConnectionInfo& connection) {
    std::string line = std::string(interface_kind_label(connection.kind)) + " " + connection.name;
    if (connection.link_mbps) line += " · " + link_speed_text(*connection.link_mbps);
    return line;
}

std::string interface_choice_text(const NetworkInterface& net_interface) {
    const auto& addresses = net_interface.addresses;
    auto shown = std::find_if(addresses.begin(), addresses.end(),
                              [](const InterfaceAddress& a) { return !a.v6; });
    // Reached only when no address is IPv4, so this second pass chooses among IPv6 ones.
    if (shown == addresses.end())
        shown = std::find_if(addresses.begin(), addresses.end(), [](const InterfaceAddress& a) {
            return !a.text.starts_with("fe80:");
        });
    if (shown == addresses.end()) return net_interface.name;
    return net_interface.name + " — " + shown->text;
}

std::string missing_interface_text(const std::string& name) {
    return name + " — нет в системе";
}

std::string data_used_line(const DataUsed& used) {
    constexpr double MB = 1e6;
    constexpr double GB = 1e9;
    const double bytes = static_cast<double>(used.download_bytes + used.upload_bytes);
    // The unit follows the rounded figure: 999.996 MB reads as 1.00 GB, not as 1000.00 MB.
    const bool in_gb = round_half_even(bytes / MB, 2) >= 1000.0;
    // The GB figure is divided from the bytes again, not from the rounded MB: 999,994,000 bytes
    // stay 999.99 МБ.
    return "Израсходовано: " +
           (in_gb ? format_fixed(bytes / GB, 2) + " ГБ" : format_fixed(bytes / MB, 2) + " МБ");
}

std::string data_used_text(const DataUsed& used) {
    return format_bytes(static_cast<double>(used.download_bytes + used.upload_bytes), 2);
}

}  // namespace mrv
