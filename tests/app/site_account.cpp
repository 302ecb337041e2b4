/*
 * Creates accounts on the test site through the real client and passes their session on to other
 * tests. make_account gives the client the same Config object it keeps in the account, so
 * session_settings reads the very settings that client works with, and save goes through that
 * client too.
 */
#include "site_account.h"

#include <gtest/gtest.h>

#include "app_site.h"
#include "platform/process.h"

namespace mrv::app::test {

Json SiteAccount::session_settings() const {
    return {{"jwt", config->get("jwt")},
            {"refresh_token", config->get("refresh_token")},
            {"user_name", config->get("user_name")},
            {"user_email", config->get("user_email")}};
}

void SiteAccount::save(double dl, double ul, double ping, const std::string& network_name) const {
    const Outcome<SavedMeasurement> reply =
        client->save_measurement({{"dl", dl},
                                  {"ul", ul},
                                  {"ping", ping},
                                  {"jitter", 1.0},
                                  {"server_id", 1},
                                  {"network_type", "ETHERNET"},
                                  {"network_name", network_name}});
    // The text after << is evaluated only on failure, so std::get<SiteError> is not reached when a
    // measurement is held. A failure leaves save alone; the calling test runs on.
    ASSERT_TRUE(std::holds_alternative<SavedMeasurement>(reply)) << std::get<SiteError>(reply).text;
}

std::string unique_email(const std::string& user) {
    static int made = 0;
    // The process id separates test programs running side by side, the counter separates calls
    // within one: "user-4711-1", then "user-4711-2".
    return user + "-" + std::to_string(current_pid()) + "-" + std::to_string(++made) +
           "@example.ru";
}

SiteAccount make_account(const std::string& name, bool sign_in) {
    static int made = 0;
    ++made;
    SiteAccount account;
    account.name = name;
    account.email = unique_email("user");
    account.password = "пароль-надёжный";
    account.config = std::make_shared<Config>("MiravelTestAccount" + std::to_string(made));
    account.client = std::make_shared<ApiClient>(account.config, ApiClient::Logger{},
                                                 AppSite::instance().base());
    const auto [registered, message] =
        account.client->register_account(account.name, account.email, account.password);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(registered) << message;
    if (sign_in) {
        const auto [signed_in, error] = account.client->login(account.email, account.password);
        EXPECT_TRUE(signed_in) << error;
    }
    return account;
}

}  // namespace mrv::app::test
