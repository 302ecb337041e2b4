/*
 * One table ties each address family to its name and label, and the lookups in both directions
 * scan it.
 */
#include "util/ip_family.h"

namespace mrv {
namespace {

struct Names {
    IpFamily family;
    const char* name;
    const char* label;
};

constexpr Names NAMES[] = {
    {IpFamily::Any, "auto", "Авто"},
    {IpFamily::V4, "ipv4", "IPv4"},
    {IpFamily::V6, "ipv6", "IPv6"},
};

const Names& names_of(IpFamily family) {
    for (const Names& names : NAMES)
        if (names.family == family) return names;
    // A value without a row is treated as the first row, Any.
    return NAMES[0];
}

}  // namespace

const char* ip_family_name(IpFamily family) {
    return names_of(family).name;
}

std::optional<IpFamily> ip_family_from_name(std::string_view name) {
    // The match is exact, case included: "ipv4" gives V4, "IPv4" nothing.
    for (const Names& names : NAMES)
        if (name == names.name) return names.family;
    return std::nullopt;
}

const char* ip_family_label(IpFamily family) {
    return names_of(family).label;
}

}  // namespace mrv
