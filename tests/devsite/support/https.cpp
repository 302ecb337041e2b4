/*
 * Sends requests through libcurl and offers the small helpers the tests need around them. get and
 * post both end in perform, and post_json serialises its body and goes through post. Each request
 * has its own curl handle, so no connection or cookie carries over to the next. A failed transfer
 * comes back as a Reply with status 0 and curl's error text as its body, not as an exception.
 */
#include "support/https.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "support/devsite_process.h"

namespace devsite_test {
namespace {

// curl may call this many times for one body. Returning anything but the full byte count would
// make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

Reply perform(const std::string& method, const std::string& url, const std::string* body,
              const Headers& headers) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) throw std::runtime_error("curl_global_init failed");
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    Reply reply;
    const std::string ca = certs_dir() + "/ca.pem";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca.c_str());
    // Null switches off curl's built-in certificate folder, which would otherwise be consulted
    // besides ca.pem.
    curl_easy_setopt(curl.get(), CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body) {
        // curl does not copy the body, so it must outlive the transfer. The explicit size lets it
        // hold zero bytes.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body->size()));
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers)
        list = curl_slist_append(list, (name + ": " + value).c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
    const CURLcode rc = curl_easy_perform(curl.get());
    // The handle refers to this list during the transfer, so it can be freed only now.
    curl_slist_free_all(list);
    if (rc != CURLE_OK) return Reply{0, curl_easy_strerror(rc), ""};
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    // The pointer belongs to the handle, hence the copy into the reply; it stays null when the
    // server sent no Content-Type.
    const char* type = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type);
    if (type) reply.content_type = type;
    return reply;
}

}  // namespace

Json Reply::json() const {
    // The last argument turns exceptions off, so a body that is not JSON gives a discarded value.
    return Json::parse(body, nullptr, false);
}

Reply get(const std::string& url, const Headers& headers) {
    return perform("GET", url, nullptr, headers);
}

Reply post(const std::string& url, const std::string& body, const Headers& headers) {
    return perform("POST", url, &body, headers);
}

Reply post_json(const std::string& url, const Json& body, const Headers& headers) {
    Headers all = headers;
    // Replaces a Content-Type the caller passed under this exact spelling.
    all["Content-Type"] = "application/json";
    return post(url, body.dump(), all);
}

Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xaf becomes "af", and the 32 bytes of a SHA-256 digest become
        // 64 digits.
        out.push_back(DIGITS[digest[i] >> 4]);
        out.push_back(DIGITS[digest[i] & 0x0f]);
    }
    return out;
}

std::string encode(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    // A failed escape gives an empty string; curl_free accepts the null pointer.
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

}  // namespace devsite_test
