#include "site/site_url.h"

#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "net/url.h"
#include "util/ascii.h"

namespace mrv {
namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool has_part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    const bool present = curl_url_get(url, part, &raw, 0) == CURLUE_OK && raw != nullptr;
    curl_free(raw);
    return present;
}

std::string part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
    std::string text(raw);
    curl_free(raw);
    return text;
}

}  // namespace

SiteUrl resolve_site_url(const std::optional<std::string>& override_value,
                         const std::string& build_value) {
    const std::string source = override_value ? "MIRAVEL_SITE_URL" : "адрес сайта сборки";
    // The refused value is not repeated: it may carry credentials.
    const SiteUrl refused{
        "", source + ": нужен адрес вида https://хост[:порт] без пути, запроса и учётных данных"};
    std::string value = trim(override_value ? *override_value : build_value);
    if (to_lower_ascii(value.substr(0, 8)) != "https://") return refused;
    while (value.size() > 8 && value.back() == '/') value.pop_back();

    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, value.c_str(), 0) != CURLUE_OK)
        return refused;
    if (has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD) ||
        has_part(url.get(), CURLUPART_QUERY) || has_part(url.get(), CURLUPART_FRAGMENT))
        return refused;
    const std::string path = part(url.get(), CURLUPART_PATH);
    const std::string host = part(url.get(), CURLUPART_HOST);
    if (host.empty() || (!path.empty() && path != "/")) return refused;
    const std::string port = part(url.get(), CURLUPART_PORT);
    return {"https://" + to_lower_ascii(host) + (port.empty() ? "" : ":" + port), ""};
}

SiteUrl site_url() {
    // An empty value counts as unset, as shells commonly write "unset".
    const char* value = std::getenv("MIRAVEL_SITE_URL");
    return resolve_site_url(value && *value ? std::optional<std::string>(value) : std::nullopt,
                            MIRAVEL_SITE_URL);
}

}  // namespace mrv
