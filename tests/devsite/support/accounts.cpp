/*
 * Registers and then logs in with the same credentials, so the caller gets the login's reply, not
 * the registration's. A refused registration is recorded, but the login is still tried.
 */
#include "support/accounts.h"

#include <gtest/gtest.h>

namespace devsite_test {

Json sign_up(const DevSite& site, const std::string& email, const std::string& name) {
    const Reply reg = post_json(
        site.url("/api/mobile/auth/register"),
        {{"name", name}, {"email", email}, {"password", PASSWORD}, {"agree_terms", true}});
    EXPECT_EQ(reg.status, 200) << reg.body;
    const Reply login =
        post_json(site.url("/api/mobile/auth/login"), {{"email", email}, {"password", PASSWORD}});
    EXPECT_EQ(login.status, 200) << login.body;
    return login.json();
}

}  // namespace devsite_test
