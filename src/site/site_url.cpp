/*
 * Reduces a configured address to a bare HTTPS origin, or to an empty base with an error text.
 * site_url chooses between environment and build constant, resolve_site_url does the checking, and
 * SiteAddress keeps the outcome of the first check, refusals included.
 */
#include "site/site_url.h"

#include <cstdlib>
#include <stdexcept>

#include "net/curl_api.h"
#include "net/url.h"
#include "util/ascii.h"

namespace mrv {
SiteUrl resolve_site_url(const std::optional<std::string>& override_value,
                         const std::string& build_value) {
    const std::string source = override_value ? "MIRAVEL_SITE_URL" : "адрес сайта сборки";
    // The refused value is not repeated: it may carry credentials.
    const SiteUrl refused{
        "", source + ": нужен адрес вида https://хост[:порт] без пути, запроса и учётных данных"};
    std::string value = trim(override_value ? *override_value : build_value);
    // substr returns whatever is there, so a value shorter than the scheme is refused too. The
    // loop below stops at eight characters to leave the scheme's own slashes alone.
    if (to_lower_ascii(value.substr(0, 8)) != "https://") return refused;
    while (value.size() > 8 && value.back() == '/') value.pop_back();

    CurlUrl url(curl_api().url());
    if (!url || curl_api().url_set(url.get(), CURLUPART_URL, value.c_str(), 0) != CURLUE_OK)
        return refused;
    for (const CURLUPart secret_or_extra :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        if (url_part(url.get(), secret_or_extra)) return refused;
    const std::string path = url_part(url.get(), CURLUPART_PATH).value_or("");
    const std::string host = url_part(url.get(), CURLUPART_HOST).value_or("");
    // libcurl reports "/" as the path of an address that has none, so that counts as no path.
    if (host.empty() || (!path.empty() && path != "/")) return refused;
    const std::string port = url_part(url.get(), CURLUPART_PORT).value_or("");
    return {"https://" + to_lower_ascii(host) + (port.empty() ? "" : ":" + port), ""};
}

SiteUrl site_url() {
    // An empty value counts as unset, as shells commonly write "unset".
    const char* value = std::getenv("MIRAVEL_SITE_URL");
    return resolve_site_url(value && *value ? std::optional<std::string>(value) : std::nullopt,
                            MIRAVEL_SITE_URL);
}

const SiteUrl& SiteAddress::resolved() const {
    // Threads that arrive during the first check wait for it; afterwards resolved_ is not written
    // again, so the returned reference can be read without a lock.
    std::call_once(checked_, [this] {
        try {
            resolved_ = requested_ ? resolve_site_url(requested_, MIRAVEL_SITE_URL) : site_url();
        } catch (const std::runtime_error& e) {
            // libcurl, which parses the address, is missing: every call fails with the reason.
            resolved_ = {"", e.what()};
        }
    });
    return resolved_;
}

}  // namespace mrv
