#pragma once
// The program's settings by name and type, over the JSON store. Readers forgive what older or
// hand-edited files hold (a number where a flag belongs, digits as text); writers store the types
// and labels the file has always had.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/config.h"
#include "settings/setting_keys.h"
#include "util/ip_family.h"

namespace mrv {

enum class Theme { System, Dark, Light };

// The labels the settings file stores and the theme menu shows: "Авто", "Тёмная", "Светлая".
const char* theme_label(Theme theme);
// Any other text, and anything that is no text, means the system's choice.
Theme theme_from_label(const std::string& label);

// The signed-in user as the site answered a sign-in or a refresh.
struct Account {
    std::string jwt;
    std::string refresh_token;
    std::string user_name;
    std::string user_email;
};

// What the agent's speed tests moved in a calendar month (UTC), for its data budget.
struct AgentDataUsage {
    std::string month;  // "2026-12"
    std::uint64_t used = 0;
    // The last few speed tests' bytes, oldest first: what the next one is likely to take.
    std::vector<std::uint64_t> recent;
};

// What binds this computer to a monitoring agent on the site.
struct AgentBinding {
    std::string api_key;
    std::string agent_token;
    std::string agent_id;
    // The program version that registered, when this binding comes from a registration.
    std::optional<std::string> registered_version;
};

class Settings {
public:
    explicit Settings(std::shared_ptr<Config> store);

    Config& store() const { return *store_; }

    // --- the account on the site (tokens are credentials: kept in the keyring) ---
    std::string jwt() const;
    std::string refresh_token() const;
    std::string user_name() const;
    std::string user_email() const;
    // All four in one save.
    void set_account(const Account& account);
    void set_user(const std::string& name, const std::string& email);
    // Forgets the tokens; the name and address stay for the sign-in form.
    void clear_tokens();
    void clear_account();

    // --- the monitoring agent ---
    std::string api_key() const;
    std::string agent_token() const;
    std::string agent_id() const;
    void set_agent_binding(const AgentBinding& binding);
    // Nothing recorded when the stored value is not one (a hand-edited file).
    AgentDataUsage agent_data_usage() const;
    void set_agent_data_usage(const AgentDataUsage& usage);
    // The value of every credential, for keeping them out of logs and messages.
    std::vector<std::string> secrets() const;

    // --- the window ---
    bool autostart() const;
    void set_autostart(bool on);
    bool minimize_to_tray() const;
    void set_minimize_to_tray(bool on);
    Theme theme() const;
    void set_theme(Theme theme);

    // --- the measurement ---
    // The server the user picked by hand (server_mode "manual"), by its id as a person reads it;
    // nothing for the automatic choice, also when the mode is manual without an id.
    std::optional<std::string> kept_server() const;
    // Stores the pick by hand, or the automatic choice for nothing.
    void set_kept_server(const std::optional<std::string>& id);
    // The phase length as stored: a number or numeric text of seconds; run_limits::DEFAULT_PHASE
    // when empty, zero or anything else (a text that is no number, "inf"), as the other settings
    // fall back to their defaults.
    std::chrono::duration<double> test_seconds() const;
    // Download connections as stored: a whole number (a fraction cut off) or a text of digits;
    // run_limits::DEFAULT_CONNECTIONS when zero or anything else.
    long long threads() const;
    // The address family of the engine's connections: "auto", "ipv4" or "ipv6"; anything else
    // reads as auto.
    IpFamily ip_family() const;
    void set_ip_family(IpFamily family);
    // The network interface every connection of a run leaves through: "auto" (nothing here: the
    // one the system's routes pick) or an interface's name; an empty or non-text value reads as
    // auto.
    std::optional<std::string> network_interface() const;
    static constexpr const char* AUTO_INTERFACE = "auto";
    void set_network_interface(const std::optional<std::string>& name);
    // Whether a run whose stored interface cannot carry it (gone, down, without an address)
    // measures on the system's route instead of failing.
    bool interface_fallback() const;
    void set_interface_fallback(bool on);
    // This installation's identifier, made when the store is first opened.
    std::string device_id() const;

    // --- updates ---
    std::string dismissed_update() const;
    void set_dismissed_update(const std::string& version);
    // When the update service was last asked (Unix seconds), and what it answered then.
    std::optional<std::int64_t> last_update_check() const;
    Json update_cache() const;
    void set_update_check(std::int64_t time, const Json& reply);

private:
    std::string text(SettingKey key) const;
    bool flag(SettingKey key) const;

    std::shared_ptr<Config> store_;
};

}  // namespace mrv
