#pragma once
// Address helpers shared by the engine and the server catalogue. Every server address the program
// uses is upgraded to HTTPS.

#include <optional>
#include <string>

namespace mrv {

std::string normalize_base_url(const std::string& url);
std::string build_endpoint(const std::string& base, const std::string& path);

struct HostPort {
    std::string host;  // lower case, without IPv6 brackets; empty when the address has none
    int port = 0;
    std::string scheme;
};
HostPort host_port(const std::string& url);

// Path ("/" when empty) plus "?query" when the address has one.
std::string request_path(const std::string& url);
// `target` with one more query parameter, joined with "&" or "?".
std::string append_query(const std::string& target, const std::string& param);

// A redirect's Location resolved against the current address as HTTP prescribes, then normalised.
std::optional<std::string> resolve_location(const std::string& current,
                                            const std::string& location);

// The query parameter that keeps caches from answering a request: "r=" and `value` with six
// decimals.
std::string cache_buster(double value);

}  // namespace mrv
