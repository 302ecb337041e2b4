#include "cli/server_args.h"

#include <stdexcept>

#include "net/url.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace mrv::cli {
namespace {

// Whether the address names a user or a password: "user:pw@" before the host, whether the
// address has a scheme, starts with "//" or neither. RFC 3986 allows an '@' in the authority
// only as the end of those.
bool has_user_info(const std::string& url) {
    const auto scheme_end = url.find("://");
    const std::size_t start = scheme_end != std::string::npos ? scheme_end + 3
                              : url.starts_with("//")         ? 2
                                                              : 0;
    const std::size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start)
               .find('@') != std::string::npos;
}

}  // namespace

Server server_from_address(const std::string& address) {
    const std::string text = trim(address);
    // The address is kept in the history and printed: bytes that are not text would be garbled
    // there, and a changed address would be another server.
    if (!is_utf8(text))
        throw std::invalid_argument("адрес сервера не в кодировке UTF-8: " +
                                    utf8_repaired(address));
    if (!is_plain_text(text))
        throw std::invalid_argument("в адресе сервера есть управляющие символы: " +
                                    printable_text(address));
    // The refused address is not repeated: the password is in it.
    if (has_user_info(text))
        throw std::invalid_argument(
            "в адресе сервера не должно быть имени пользователя и пароля: они попали бы в "
            "историю результатов");
    const auto scheme_end = text.find("://");
    if (scheme_end != std::string::npos) {
        const std::string scheme = to_lower_ascii(text.substr(0, scheme_end));
        if (scheme != "http" && scheme != "https")
            throw std::invalid_argument("не адрес сервера: " + address);
    }
    const std::string base = normalize_base_url(text);
    const HostPort hp = host_port(base);
    if (text.empty() || hp.host.empty())
        throw std::invalid_argument("не адрес сервера: " + address);
    const bool default_port = hp.port == 443;
    const std::string name = hp.host + (default_port ? "" : ":" + std::to_string(hp.port));
    return {.name = name, .address = base};
}

}  // namespace mrv::cli
