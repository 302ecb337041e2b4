// The texts and share addresses made from a result record and the site's reply to its saving.
// Input: the site's address on the first line, then JSON: an object with `result`, `saved` and
// `geo`, or any other value, which then stands for all three.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/url.h"
#include "site/share.h"

namespace {

using mrv::fuzz::require;
using mrv::fuzz::valid_utf8;

const mrv::Json& part(const mrv::Json& input, const char* key) {
    if (!input.is_object()) return input;
    static const mrv::Json ABSENT;
    const auto it = input.find(key);
    return it == input.end() ? ABSENT : *it;
}

// Only unreserved characters and %XX escapes after the fixed part of a share address.
bool encoded_query(const std::string& address) {
    const auto query = address.find('?');
    if (query == std::string::npos) return false;
    for (std::size_t i = query + 1; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c == '%') {
            if (i + 2 >= address.size() ||
                !std::isxdigit(static_cast<unsigned char>(address[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(address[i + 2])))
                return false;
            i += 2;
        } else if (!std::isalnum(c) && c != '_' && c != '.' && c != '-' && c != '~' && c != '&' &&
                   c != '=') {
            return false;
        }
    }
    return true;
}

bool figure(const std::string& text) {
    const auto point = text.find('.');
    return point != std::string::npos && point + 2 == text.size() &&
           text.find_first_not_of("-0123456789.") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = mrv::fuzz::fields(data, size, 2);
    const std::string& site = in[0];
    const mrv::Json input = mrv::Json::parse(in[1], nullptr, false);
    if (input.is_discarded()) return 0;
    const mrv::Json& result = part(input, "result");
    // Replies of any shape become the typed answers the window holds.
    const auto saved = part(input, "saved").get<mrv::SavedMeasurement>();
    const auto geo = part(input, "geo").get<mrv::Geo>();
    const mrv::Json& server = part(result, "server");
    const mrv::ResultRecord record{.server = server.is_string() ? server.get<std::string>() : ""};

    const mrv::ResultFigures f = mrv::result_figures(result);
    require(figure(f.dl) && figure(f.ul) && figure(f.jitter), "figures with one decimal");
    const std::string url = mrv::result_url(site, saved);
    require(url.starts_with(site), "the result's address starts with the site's");
    const std::string site_host = mrv::host_port(site).host;
    const std::string url_host = mrv::host_port(url).host;
    require(site_host.empty() || url_host == site_host || url_host.empty(),
            "no result id takes the address to another host");
    const std::string text = mrv::share_text(result, saved, url);
    const std::string place = mrv::place_line(record, saved, geo);
    if (valid_utf8(site))
        require(valid_utf8(text) && valid_utf8(place) && valid_utf8(saved.assessment),
                "texts from valid UTF-8 are valid UTF-8");
    for (const auto service : {mrv::Service::VK, mrv::Service::Telegram, mrv::Service::Max}) {
        const std::string address = mrv::share_address(service, url, text);
        require(address.starts_with("https://") && encoded_query(address),
                "share addresses carry their texts encoded");
    }
    return 0;
}
