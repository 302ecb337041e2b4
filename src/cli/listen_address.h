#pragma once
// Where the agent's metrics are served, as given on the command line.

#include <cstdint>
#include <optional>
#include <string>

namespace mrv::cli {

// Loopback unless the address says otherwise: dashboards come to the agent on purpose, not by
// accident from the network.
inline constexpr const char* DEFAULT_LISTEN_HOST = "127.0.0.1";

struct ListenAddress {
    std::string host = DEFAULT_LISTEN_HOST;
    std::uint16_t port = 0;  // 0: any free port
};

// "9105", ":9105", "0.0.0.0:9105", "[::1]:9105", "localhost:9105"; none for anything else.
std::optional<ListenAddress> parse_listen_address(const std::string& text);

}  // namespace mrv::cli
