#include "util/ip_family.h"

namespace mrv {

const char* ip_family_name(IpFamily family) {
    switch (family) {
        case IpFamily::V4:
            return "ipv4";
        case IpFamily::V6:
            return "ipv6";
        case IpFamily::Any:
            break;
    }
    return "auto";
}

std::optional<IpFamily> ip_family_from_name(std::string_view name) {
    for (IpFamily family : {IpFamily::Any, IpFamily::V4, IpFamily::V6})
        if (name == ip_family_name(family)) return family;
    return std::nullopt;
}

const char* ip_family_label(IpFamily family) {
    switch (family) {
        case IpFamily::V4:
            return "IPv4";
        case IpFamily::V6:
            return "IPv6";
        case IpFamily::Any:
            break;
    }
    return "Авто";
}

}  // namespace mrv
