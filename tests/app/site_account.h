#pragma once
// Accounts on the dev site for the window's tests: registered and signed in through the real site
// client, with its own settings folder, so that measurements can be saved before the window
// starts and its session handed to the window's settings.

#include <memory>
#include <string>

#include "site/api_client.h"

namespace mrv::app::test {

struct SiteAccount {
    std::string name, email, password;
    std::shared_ptr<Config> config;  // holds the session once signed in
    std::shared_ptr<ApiClient> client;

    // The settings that make the window start signed in as this account.
    Json session_settings() const;
    // Saves a measurement of this account; fails the test when the site refuses it.
    void save(double dl, double ul, double ping, const std::string& network_name = "") const;
};

// An e-mail address no other account of this test program has.
std::string unique_email(const std::string& user);

// A new account with an e-mail no other test uses; signed in when `sign_in`.
SiteAccount make_account(const std::string& name, bool sign_in = true);

}  // namespace mrv::app::test
