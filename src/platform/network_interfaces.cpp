/*
 * Translates interface kinds to their names and back through one table, so both directions agree.
 */
#include "platform/network_interfaces.h"

#include <array>
#include <utility>

namespace mrv {
namespace {

constexpr std::array<std::pair<InterfaceKind, const char*>, 6> KIND_NAMES = {{
    {InterfaceKind::Ethernet, "ethernet"},
    {InterfaceKind::Wifi, "wifi"},
    {InterfaceKind::Mobile, "mobile"},
    {InterfaceKind::Vpn, "vpn"},
    {InterfaceKind::Loopback, "loopback"},
    {InterfaceKind::Other, "other"},
}};

}  // namespace

const char* interface_kind_name(InterfaceKind kind) {
    for (const auto& [known, name] : KIND_NAMES)
        if (known == kind) return name;
    // Reached only by a value that the table lacks, such as one cast from a number.
    return "other";
}

// The comparison is exact: "wifi" is found, "WiFi" is not.
std::optional<InterfaceKind> interface_kind_from_name(const std::string& name) {
    for (const auto& [kind, known] : KIND_NAMES)
        if (name == known) return kind;
    return std::nullopt;
}

}  // namespace mrv
