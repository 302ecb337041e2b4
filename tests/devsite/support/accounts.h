#pragma once
// Registers an account on a running dev site and signs it in.

#include <string>

#include "support/devsite_process.h"
#include "support/https.h"

namespace devsite_test {

inline constexpr const char* PASSWORD = "correct horse 42";

// The sign-in reply (token, refresh_token, user); fails the test when either step is refused.
Json sign_up(const DevSite& site, const std::string& email, const std::string& name = "Анна");

}  // namespace devsite_test
