#pragma once
// What the agent tells the site about the computer it runs on, beside the host name and the
// system (platform/host_info.h).

#include <string>

namespace mrv::cli {

// The first interface that is up besides loopback, as UTF-8; empty when none is.
std::string network_name();

}  // namespace mrv::cli
