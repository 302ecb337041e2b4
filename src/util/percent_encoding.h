#pragma once
// Percent-encoding (RFC 3986) for the query strings the program builds. Letters, digits and
// "-._~" stay as they are; every other byte becomes "%XX" with upper-case digits.

#include <string>

namespace mrv {

// For a query value read strictly (share pages, the catalogue's api_key): even "/" is encoded.
std::string percent_encode(const std::string& text);
// For the site's routes, which want "/" kept as it is.
std::string percent_encode_keep_slash(const std::string& text);
// application/x-www-form-urlencoded: as percent_encode, with a space as "+".
std::string form_encode(const std::string& text);

}  // namespace mrv
