#pragma once
// The site's base address: the build's constant, or MIRAVEL_SITE_URL from the environment for
// development, tests and demos. Either must be an HTTPS origin.

#include <optional>
#include <string>

namespace mrv {

struct SiteUrl {
    std::string base;   // "https://host[:port]" without a trailing slash; empty when refused
    std::string error;  // why the address was refused; empty when accepted
};

// Checks `value` (an override when given, else `build_value`) and returns its origin form.
SiteUrl resolve_site_url(const std::optional<std::string>& override_value,
                         const std::string& build_value);
// The address this process uses: the MIRAVEL_SITE_URL environment variable when set, else the
// build's constant.
SiteUrl site_url();

}  // namespace mrv
