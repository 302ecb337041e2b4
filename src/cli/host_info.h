#pragma once
// What the agent tells the site about the computer it runs on.

#include <string>

namespace mrv::cli {

std::string hostname();
// "Linux 6.1.0-18-amd64 x86_64"
std::string os_info();
// The first interface that is up besides loopback; empty when none is.
std::string network_name();

}  // namespace mrv::cli
