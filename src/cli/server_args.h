#pragma once
// Server records made from the addresses given on the command line.

#include <string>

#include "engine/server.h"

namespace mrv::cli {

// A server record for `address`, the base address of a test server ("https://host:port" with an
// optional path under which its endpoints live). Throws std::invalid_argument for anything that
// is not an http(s) address with a host, for text that is not UTF-8 or holds control characters,
// and for an address with a user name or password.
Server server_from_address(const std::string& address);

}  // namespace mrv::cli
