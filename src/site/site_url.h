#pragma once
// The site's base address: the build's constant, or MIRAVEL_SITE_URL from the environment for
// development, tests and demos. Either must be an HTTPS origin.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

// A site address checked when it is first asked for, on the asking thread: the check parses it
// with libcurl, which the window does not load on its way to the first frame.
class SiteAddress {
public:
    // `requested`: an address to check instead of site_url()'s.
    explicit SiteAddress(std::optional<std::string> requested = std::nullopt)
        : requested_(std::move(requested)) {}
    SiteAddress(const SiteAddress&) = delete;
    SiteAddress& operator=(const SiteAddress&) = delete;

    // Thread-safe.
    const SiteUrl& resolved() const;
    // As given to the constructor: another client built on it resolves to the same site.
    const std::optional<std::string>& requested() const { return requested_; }

private:
    std::optional<std::string> requested_;
    mutable std::once_flag checked_;
    mutable SiteUrl resolved_;
};

}  // namespace mrv
