#pragma once
// The address family the engine's connections may use, and its names in the settings file, on
// the command line and in a result's JSON.

#include <optional>
#include <string_view>

namespace mrv {

enum class IpFamily { Any, V4, V6 };

// Every family, in the order a menu offers them.
constexpr IpFamily IP_FAMILIES[] = {IpFamily::Any, IpFamily::V4, IpFamily::V6};

// "auto", "ipv4", "ipv6".
const char* ip_family_name(IpFamily family);
// The family a name stands for; nothing for an unknown name.
std::optional<IpFamily> ip_family_from_name(std::string_view name);
// "IPv4", "IPv6"; "Авто" for Any.
const char* ip_family_label(IpFamily family);

}  // namespace mrv
