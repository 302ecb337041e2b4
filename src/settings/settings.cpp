/*
 * Turns typed settings into JSON values in the shared store and back. A getter looks up the key's
 * name in the declaration table, reads the raw value and checks its JSON type before converting
 * it, so a value of the wrong kind ends in a fallback and not in an exception. Setters write
 * straight through to the store, and values that belong together go in a single update. Nothing is
 * cached here, so each getter call sees what the store holds at that moment.
 */
#include "settings/settings.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "settings/run_limits.h"
#include "util/ascii.h"
#include "util/json_text.h"

namespace mrv {
namespace {

// The values of server_mode.
const char* const AUTO_SERVER = "auto";
// Only this exact text makes kept_server look at the stored id; any other mode reads as the
// automatic choice.
const char* const MANUAL_SERVER = "manual";

// A number, a numeric text (a boolean counts as 1 or 0); nothing for anything else. "nan" and
// "inf" are no numbers of a setting: a phase of infinite length would never end.
std::optional<double> number_of(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        if (std::isfinite(number)) return number;
    } else if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    } else if (value.is_string()) {
        // from_chars skips no spaces and stops at the first character it cannot use, hence the
        // trim and the check that it reached the end: " 7.5 " gives 7.5, while "10s" stops at the
        // "s" and gives nothing. It also reads "inf" and "nan" as numbers, which is why the result
        // must be finite.
        const std::string text = trim(value.get<std::string>());
        double number = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

bool is_empty(const Json& value) {
    return value.is_null() || (value.is_string() && trim(value.get<std::string>()).empty());
}

// A whole number with its fraction cut off, or a text of digits with an optional sign.
std::optional<long long> integer_of(const Json& value) {
    // The bounds come before the cast because converting a double that does not fit the integer
    // type is undefined behaviour. NaN fails both comparisons and gives nothing; 4.9 gives 4 and
    // -4.9 gives -4.
    if (value.is_number()) {
        const double number = value.get<double>();
        if (number > -1e9 && number < 1e9) return static_cast<long long>(number);
        return std::nullopt;
    }
    if (!value.is_string()) return std::nullopt;
    const std::string text = trim(value.get<std::string>());
    // Skips one leading sign, so that the search below sees digits only. "-8" has its digits from
    // position 1; a lone "-" is no longer than its sign and is turned away, as is an empty text.
    const std::size_t digits_from = text.rfind('-', 0) == 0 || text.rfind('+', 0) == 0 ? 1 : 0;
    if (text.size() <= digits_from || text.size() > 10 ||
        text.find_first_not_of("0123456789", digits_from) != std::string::npos)
        return std::nullopt;
    // Cannot throw: the text holds at least one digit and nothing but digits after the sign, and
    // its ten characters at most (9999999999 is the largest) fit a long long.
    return std::stoll(text);
}

}  // namespace

// These labels are file content as well as menu text: changing one makes files that hold the old
// label read as Theme::System. The default in the declaration table repeats the dark label and has
// to match it.
const char* theme_label(Theme theme) {
    switch (theme) {
        case Theme::Dark:
            return "Тёмная";
        case Theme::Light:
            return "Светлая";
        case Theme::System:
            break;
    }
    return "Авто";
}

// The comparison is exact, so a label in other letter case or with spaces around it reads as
// Theme::System.
Theme theme_from_label(const std::string& label) {
    if (label == theme_label(Theme::Light)) return Theme::Light;
    if (label == theme_label(Theme::Dark)) return Theme::Dark;
    return Theme::System;
}

Settings::Settings(std::shared_ptr<Config> store) : store_(std::move(store)) {}

std::string Settings::text(SettingKey key) const {
    return json_text(store_->get(setting_name(key)));
}

// A boolean, or a number from an older file; the declared default for anything else.
bool Settings::flag(SettingKey key) const {
    // The default must be a boolean in the table, since get<bool>() throws on any other JSON type.
    // A stored 0 reads as off and 1 as on, but the text "true" is neither boolean nor number and
    // gives the default.
    const SettingDeclaration& declaration = declaration_of(key);
    const Json value = store_->get(declaration.name);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return declaration.default_value.get<bool>();
}

std::string Settings::jwt() const {
    return text(SettingKey::Jwt);
}
std::string Settings::refresh_token() const {
    return text(SettingKey::RefreshToken);
}
std::string Settings::user_name() const {
    return text(SettingKey::UserName);
}
std::string Settings::user_email() const {
    return text(SettingKey::UserEmail);
}

void Settings::set_account(const Account& account) {
    store_->update({{setting_name(SettingKey::Jwt), account.jwt},
                    {setting_name(SettingKey::RefreshToken), account.refresh_token},
                    {setting_name(SettingKey::UserName), account.user_name},
                    {setting_name(SettingKey::UserEmail), account.user_email}});
}

void Settings::set_user(const std::string& name, const std::string& email) {
    store_->update(
        {{setting_name(SettingKey::UserName), name}, {setting_name(SettingKey::UserEmail), email}});
}

void Settings::clear_tokens() {
    store_->update(
        {{setting_name(SettingKey::Jwt), ""}, {setting_name(SettingKey::RefreshToken), ""}});
}

// An empty Account overwrites the tokens, the name and the address with empty texts, where
// clear_tokens leaves the last two alone.
void Settings::clear_account() {
    set_account({});
}

std::string Settings::api_key() const {
    return text(SettingKey::ApiKey);
}
std::string Settings::agent_token() const {
    return text(SettingKey::AgentToken);
}
std::string Settings::agent_id() const {
    return text(SettingKey::AgentId);
}

void Settings::set_agent_binding(const AgentBinding& binding) {
    Json values = {{setting_name(SettingKey::ApiKey), binding.api_key},
                   {setting_name(SettingKey::AgentToken), binding.agent_token},
                   {setting_name(SettingKey::AgentId), binding.agent_id}};
    // Without a version the key is left out of the update, so a binding made with a key does not
    // overwrite the version an earlier registration recorded.
    if (binding.registered_version) {
        values[setting_name(SettingKey::RegisteredVersion)] = *binding.registered_version;
    }
    store_->update(values);
}

// Driven by the table's credential flag, so a new credential row is covered without a change here.
// Credentials that are not set come back as empty texts; a caller that searches for these values
// has to drop those first.
std::vector<std::string> Settings::secrets() const {
    std::vector<std::string> values;
    for (const SettingDeclaration& declaration : setting_declarations()) {
        if (declaration.credential) values.push_back(text(declaration.key));
    }
    return values;
}

bool Settings::autostart() const {
    return flag(SettingKey::Autostart);
}
void Settings::set_autostart(bool on) {
    store_->set(setting_name(SettingKey::Autostart), on);
}
bool Settings::minimize_to_tray() const {
    return flag(SettingKey::MinimizeToTray);
}

void Settings::set_minimize_to_tray(bool on) {
    store_->set(setting_name(SettingKey::MinimizeToTray), on);
}

Theme Settings::theme() const {
    const Json value = store_->get(setting_name(SettingKey::Theme));
    return value.is_string() ? theme_from_label(value.get<std::string>()) : Theme::System;
}

void Settings::set_theme(Theme theme) {
    store_->set(setting_name(SettingKey::Theme), theme_label(theme));
}

std::optional<std::string> Settings::kept_server() const {
    if (text(SettingKey::ServerMode) != MANUAL_SERVER) return std::nullopt;
    // A hand-edited file may hold the id as a number.
    std::string id = display_text(store_->get(setting_name(SettingKey::ServerId)));
    if (id.empty()) return std::nullopt;
    return id;
}

// Choosing nothing also empties the id, so a former pick does not come back if the mode alone is
// later set to manual.
void Settings::set_kept_server(const std::optional<std::string>& id) {
    store_->set(setting_name(SettingKey::ServerMode), id ? MANUAL_SERVER : AUTO_SERVER, false);
    store_->set(setting_name(SettingKey::ServerId), id.value_or(""));
}

std::chrono::duration<double> Settings::test_seconds() const {
    const Json value = store_->get(setting_name(SettingKey::TestSeconds));
    // A value that is no number falls back like the other settings' do.
    const std::optional<double> seconds = is_empty(value) ? std::nullopt : number_of(value);
    // Zero stands for "not set", and so does a stored false, which number_of turns into 0.0. Other
    // finite numbers pass unchanged; no range is applied here.
    if (!seconds || *seconds == 0.0) return run_limits::DEFAULT_PHASE;
    return std::chrono::duration<double>(*seconds);
}

IpFamily Settings::ip_family() const {
    const Json value = store_->get(setting_name(SettingKey::IpFamily));
    const auto family =
        value.is_string() ? ip_family_from_name(value.get<std::string>()) : std::nullopt;
    return family.value_or(IpFamily::Any);
}

void Settings::set_ip_family(IpFamily family) {
    store_->set(setting_name(SettingKey::IpFamily), ip_family_name(family));
}

std::optional<std::string> Settings::network_interface() const {
    const Json value = store_->get(setting_name(SettingKey::Interface));
    if (!value.is_string()) return std::nullopt;
    const std::string name = value.get<std::string>();
    // The word "auto" is reserved: it is what set_network_interface stores for no choice, so the
    // two methods mirror each other.
    if (name.empty() || name == AUTO_INTERFACE) return std::nullopt;
    return name;
}

void Settings::set_network_interface(const std::optional<std::string>& name) {
    store_->set(setting_name(SettingKey::Interface), name.value_or(AUTO_INTERFACE));
}

bool Settings::interface_fallback() const {
    return flag(SettingKey::InterfaceFallback);
}

void Settings::set_interface_fallback(bool on) {
    store_->set(setting_name(SettingKey::InterfaceFallback), on);
}

long long Settings::threads() const {
    const std::optional<long long> count =
        integer_of(store_->get(setting_name(SettingKey::Threads)));
    // The zero check follows the cut of the fraction: a stored 0.7 becomes 0 and gives the
    // default, while "16" gives 16.
    return count && *count != 0 ? *count : run_limits::DEFAULT_CONNECTIONS;
}

std::string Settings::device_id() const {
    return text(SettingKey::DeviceId);
}
std::string Settings::dismissed_update() const {
    return text(SettingKey::DismissedUpdate);
}

void Settings::set_dismissed_update(const std::string& version) {
    store_->set(setting_name(SettingKey::DismissedUpdate), version);
}

std::optional<std::int64_t> Settings::last_update_check() const {
    const Json value = store_->get(setting_name(SettingKey::LastUpdateCheck));
    if (!value.is_number()) return std::nullopt;
    return value.get<std::int64_t>();
}

Json Settings::update_cache() const {
    return store_->get(setting_name(SettingKey::UpdateCache));
}

// The time and the reply go in together, so that the cached answer belongs to the check whose time
// is stored.
void Settings::set_update_check(std::int64_t time, const Json& reply) {
    store_->update({{setting_name(SettingKey::LastUpdateCheck), time},
                    {setting_name(SettingKey::UpdateCache), reply}});
}

AgentDataUsage Settings::agent_data_usage() const {
    const Json value = store_->get(setting_name(SettingKey::AgentDataUsage));
    AgentDataUsage usage;
    if (!value.is_object()) return usage;
    const Json month = value.value("month", Json());
    const Json used = value.value("used", Json());
    // The month and the byte count are only meaningful together: if either is missing or of the
    // wrong type, the whole record reads as empty. A negative or fractional count is not an
    // unsigned JSON number and is refused too.
    if (!month.is_string() || !used.is_number_unsigned()) return usage;
    usage.month = month.get<std::string>();
    usage.used = used.get<std::uint64_t>();
    // Entries that are not unsigned numbers are skipped one by one, without losing the rest; the
    // order of the others is kept.
    for (const Json& bytes : value.value("recent", Json::array()))
        if (bytes.is_number_unsigned()) usage.recent.push_back(bytes.get<std::uint64_t>());
    return usage;
}

void Settings::set_agent_data_usage(const AgentDataUsage& usage) {
    store_->set(setting_name(SettingKey::AgentDataUsage),
                Json{{"month", usage.month}, {"used", usage.used}, {"recent", usage.recent}});
}

}  // namespace mrv
