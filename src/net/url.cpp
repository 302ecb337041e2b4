/*
 * Cleans up, joins and takes apart server addresses. Text joining works on plain strings, while
 * splitting and redirect resolution go through a libcurl URL handle that parse() makes anew for
 * each call, so no state is shared. build_endpoint and resolve_location pass through
 * normalize_base_url, which turns plain HTTP into HTTPS. An address libcurl rejects raises no
 * error: callers get an empty host, "/" or nothing.
 */
#include "net/url.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "net/curl_api.h"
#include "util/ascii.h"

namespace mrv {
namespace {

// The flag accepts schemes this libcurl build cannot transfer, since the handle only splits text.
// Null means no handle or an unparsable address.
CurlUrl parse(const std::string& url) {
    CurlUrl handle(curl_api().url());
    if (!handle) return nullptr;
    if (curl_api().url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK)
        return nullptr;
    return handle;
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::string cache_buster(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "r=%.6f", value);
    return text;
}

std::string normalize_base_url(const std::string& url) {
    std::string result = trim(url);
    if (starts_with(result, "//")) result = "https:" + result;
    if (!starts_with(result, "http://") && !starts_with(result, "https://"))
        result = "https://" + result;
    if (starts_with(result, "http://")) result = "https://" + result.substr(7);
    return result;
}

std::string build_endpoint(const std::string& base, const std::string& path) {
    const std::string root = normalize_base_url(base);
    const std::string tail = trim(path);
    if (starts_with(tail, "//")) return "https:" + tail;
    if (starts_with(tail, "http://") || starts_with(tail, "https://"))
        return normalize_base_url(tail);
    const auto end = root.find_last_not_of('/');
    const auto start = tail.find_first_not_of('/');
    return root.substr(0, end == std::string::npos ? 0 : end + 1) + "/" +
           (start == std::string::npos ? std::string() : tail.substr(start));
}

HostPort host_port(const std::string& url) {
    HostPort result;
    CurlUrl handle = parse(url);
    if (!handle) return result;
    result.scheme = to_lower_ascii(url_part(handle.get(), CURLUPART_SCHEME).value_or(""));
    std::string host = to_lower_ascii(url_part(handle.get(), CURLUPART_HOST).value_or(""));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    result.host = host;
    const auto port = url_part(handle.get(), CURLUPART_PORT);
    // libcurl reports a port only when the address names one, hence the defaults by scheme.
    result.port = port ? std::stoi(*port) : (result.scheme == "https" ? 443 : 80);
    return result;
}

// A fragment is never copied: "/a?b=1#c" gives "/a?b=1".
std::string request_path(const std::string& url) {
    CurlUrl handle = parse(url);
    std::string target = "/";
    if (!handle) return target;
    const auto path = url_part(handle.get(), CURLUPART_PATH);
    if (path && !path->empty()) target = *path;
    const auto query = url_part(handle.get(), CURLUPART_QUERY);
    if (query) target += "?" + *query;
    return target;
}

std::string append_query(const std::string& target, const std::string& param) {
    return target + (target.find('?') != std::string::npos ? "&" : "?") + param;
}

std::optional<std::string> resolve_location(const std::string& current,
                                            const std::string& location) {
    CurlUrl handle = parse(current);
    if (!handle || trim(location).empty()) return std::nullopt;
    // Setting a URL on a handle that already holds one resolves it as relative: "z" against "/x/y"
    // gives "/x/z".
    if (curl_api().url_set(handle.get(), CURLUPART_URL, trim(location).c_str(),
                           CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const auto resolved = url_part(handle.get(), CURLUPART_URL);
    if (!resolved) return std::nullopt;
    return normalize_base_url(*resolved);
}

}  // namespace mrv
