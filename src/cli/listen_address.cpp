/*
 * Splits a listen address into host and port and accepts it only if the port part is wholly a
 * number up to 65535. Text without a colon is taken as a port alone, and an empty host before the
 * colon leaves the default one.
 */
#include "cli/listen_address.h"

#include <charconv>

namespace mrv::cli {

std::optional<ListenAddress> parse_listen_address(const std::string& text) {
    std::string host;
    std::string port = text;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        // A close of 1 means empty brackets, as in "[]:9105". The host is kept without its
        // brackets.
        if (close == std::string::npos || close == 1) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // An IPv6 address goes in brackets, or its last group would read as the port.
        if (host.find(':') != std::string::npos) return std::nullopt;
    }
    unsigned number = 0;
    const char* end = port.data() + port.size();
    const auto [stop, ec] = std::from_chars(port.data(), end, number);
    constexpr unsigned MAX_PORT = 65535;
    // from_chars takes no sign or leading space for an unsigned and reports overflow through ec;
    // stop short of end means trailing text, as in "9105x".
    if (port.empty() || ec != std::errc() || stop != end || number > MAX_PORT) return std::nullopt;
    ListenAddress address;
    if (!host.empty()) address.host = host;
    address.port = static_cast<std::uint16_t>(number);
    return address;
}

}  // namespace mrv::cli
