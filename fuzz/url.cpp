// Server addresses from the catalogue and redirect targets from servers: normalisation, endpoints,
// host and port, request targets, queries and resolved locations. Input: a base address on the
// first line, a path or location on the second, a query parameter as the rest.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/url.h"
#include "util/ascii.h"

namespace {

using mrv::fuzz::require;

// Bytes that would end or split a request line or a header when sent as they are.
bool has_line_breaking_bytes(const std::string& text) {
    for (const unsigned char c : text)
        if (c <= ' ' || c == 0x7F) return true;
    return false;
}

void check_text_helpers(const std::string& text) {
    const std::string lower = mrv::to_lower_ascii(text);
    require(lower.size() == text.size(), "lower case keeps the length");
    require(lower.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
            "lower case leaves no ASCII capital");
    const std::string trimmed = mrv::trim(text);
    require(text.find(trimmed) != std::string::npos, "trimming keeps a part of the text");
    require(mrv::trim(trimmed) == trimmed, "trimming twice changes nothing");
}

bool absolute(const std::string& path) {
    const std::string tail = mrv::trim(path);
    return tail.starts_with("//") || tail.starts_with("http://") || tail.starts_with("https://");
}

void check_addresses(const std::string& base, const std::string& path) {
    const std::string normal = mrv::normalize_base_url(base);
    require(normal.starts_with("https://"), "a normalised address is HTTPS");
    require(mrv::normalize_base_url(normal) == normal, "normalising twice changes nothing");
    // A server's file is fetched from that server, whatever the catalogue calls the file; a name
    // that spoils the address leaves it without a host, and nothing is fetched.
    const std::string host = mrv::host_port(normal).host;
    if (host.empty() || absolute(path)) return;
    const std::string endpoint = mrv::build_endpoint(base, path);
    require(endpoint.starts_with("https://"), "endpoints are HTTPS");
    const std::string endpoint_host = mrv::host_port(endpoint).host;
    require(endpoint_host == host || endpoint_host.empty(), "an endpoint is on its server");
}

// What the engine sends on the wire comes from these: none may break a request line or a header.
void check_request_parts(const std::string& url) {
    const mrv::HostPort hp = mrv::host_port(url);
    require(hp.port >= 0 && hp.port <= 65535, "a port number");
    require(!has_line_breaking_bytes(hp.host), "a host fit for the Host header");
    require(mrv::to_lower_ascii(hp.host) == hp.host, "a host in lower case");
    const std::string target = mrv::request_path(url);
    require(!target.empty() && !has_line_breaking_bytes(target), "a request target");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = mrv::fuzz::fields(data, size, 3);
    const std::string& base = in[0];
    const std::string& path = in[1];
    const std::string& param = in[2];

    check_text_helpers(base);
    check_addresses(base, path);
    check_request_parts(base);
    check_request_parts(mrv::build_endpoint(base, path));
    if (const auto location = mrv::resolve_location(base, path)) {
        require(location->starts_with("https://"), "a redirect is followed over HTTPS");
        check_request_parts(*location);
    }
    const std::string target = mrv::request_path(base);
    const std::string query = mrv::append_query(target, param);
    require(query.starts_with(target) && query.size() == target.size() + 1 + param.size(),
            "a query parameter is appended with one separator");
    return 0;
}
