/*
 * Fills a table of function pointers from the libcurl shared library and keeps it for the life of
 * the process. Callers reach it through `curl_api`, whose first successful call does the loading;
 * `url_part` is a helper built on the same table.
 */
#include "net/curl_api.h"

#include "platform/shared_library.h"

namespace mrv {
namespace {

CurlApi load() {
    // Never unloaded: libcurl's resolver threads and OpenSSL's exit handlers may outlive any
    // owner.
    static const SharedLibrary library(MIRAVEL_CURL_LIBRARY);
    CurlApi api;
    library.bind(api.easy_init, "curl_easy_init");
    library.bind(api.easy_cleanup, "curl_easy_cleanup");
    library.bind(api.easy_reset, "curl_easy_reset");
    // Variadic, so arguments are not converted to the type an option expects: a caller passes a
    // `long` option as `long`, not `int`.
    library.bind(api.easy_setopt, "curl_easy_setopt");
    library.bind(api.easy_getinfo, "curl_easy_getinfo");
    library.bind(api.easy_perform, "curl_easy_perform");
    library.bind(api.easy_strerror, "curl_easy_strerror");
    library.bind(api.multi_init, "curl_multi_init");
    library.bind(api.multi_cleanup, "curl_multi_cleanup");
    library.bind(api.multi_add_handle, "curl_multi_add_handle");
    library.bind(api.multi_remove_handle, "curl_multi_remove_handle");
    library.bind(api.multi_perform, "curl_multi_perform");
    library.bind(api.multi_poll, "curl_multi_poll");
    library.bind(api.multi_info_read, "curl_multi_info_read");
    library.bind(api.share_init, "curl_share_init");
    library.bind(api.share_cleanup, "curl_share_cleanup");
    library.bind(api.share_setopt, "curl_share_setopt");
    library.bind(api.slist_append, "curl_slist_append");
    library.bind(api.slist_free_all, "curl_slist_free_all");
    library.bind(api.url, "curl_url");
    library.bind(api.url_cleanup, "curl_url_cleanup");
    library.bind(api.url_set, "curl_url_set");
    library.bind(api.url_get, "curl_url_get");
    library.bind(api.free, "curl_free");
    // Kept out of the table because it runs just here, before any caller can get hold of the other
    // functions.
    decltype(&::curl_global_init) global_init = nullptr;
    library.bind(global_init, "curl_global_init");
    global_init(CURL_GLOBAL_DEFAULT);
    return api;
}

}  // namespace

const CurlApi& curl_api() {
    // The language runs this initialiser in one thread while others wait for it. If `load` throws,
    // the static stays uninitialised and the next call runs `load` again.
    static const CurlApi api = load();
    return api;
}

// Any error from libcurl, not just an absent part, comes back as nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* raw = nullptr;
    if (curl_api().url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr)
        return std::nullopt;
    std::string text(raw);
    // libcurl allocated the text, so its own `free` must release it, after the copy is made.
    curl_api().free(raw);
    return text;
}

}  // namespace mrv
