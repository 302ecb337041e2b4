/*
 * Holds the table that gives each setting its name in the file, its default value and its flags,
 * and finds a row by key. A key's enumerator value is the index of its row, so a lookup needs no
 * search, but the table and the enumeration have to list the same keys in the same order.
 */
#include "settings/setting_keys.h"

#include <cstddef>
#include <vector>

#include "settings/run_limits.h"
#include "settings/settings.h"

namespace mrv {

std::span<const SettingDeclaration> setting_declarations() {
    using K = SettingKey;
    // Built on the first call and never changed afterwards, so the spans and references handed out
    // stay valid for as long as the program runs.
    static const std::vector<SettingDeclaration> declarations = {
        {K::Jwt, "jwt", "", true},
        {K::RefreshToken, "refresh_token", "", true},
        {K::ApiKey, "api_key", "", true},
        {K::AgentToken, "agent_token", "", true},
        {K::AgentId, "agent_id", ""},
        {K::UserName, "user_name", ""},
        {K::UserEmail, "user_email", ""},
        {K::Autostart, "autostart", false},
        {K::MinimizeToTray, "minimize_to_tray", true},
        // Kept for the files of earlier versions, which had these options.
        {K::BgMonitor, "bg_monitor", true},
        {K::Theme, "theme", "Тёмная"},
        {K::ServerMode, "server_mode", "auto"},
        {K::ServerId, "server_id", ""},
        {K::TestSeconds, "test_seconds", run_limits::DEFAULT_PHASE.count()},
        {K::Threads, "threads", run_limits::DEFAULT_CONNECTIONS},
        {K::IpFamily, "ip_family", "auto"},
        {K::Interface, "interface", Settings::AUTO_INTERFACE},
        {K::InterfaceFallback, "interface_fallback", false},
        {K::DismissedUpdate, "dismissed_update", ""},
        {K::LastUpdateCheck, "last_update_check", 0},
        {K::DeviceId, "device_id", ""},
        {K::RegisteredVersion, "registered_version", ""},
        {K::UpdateCache, "update_cache", nullptr, false, false},
        // Only an agent with a data budget keeps it.
        {K::AgentDataUsage, "agent_data_usage", nullptr, false, false},
    };
    return declarations;
}

// Theme has the value 10, for example, and gets row 10, "theme". A key added to only one of the
// two lists would give later keys their neighbour's row.
const SettingDeclaration& declaration_of(SettingKey key) {
    // The table lists the keys in the order of the enumeration.
    return setting_declarations()[static_cast<std::size_t>(key)];
}

}  // namespace mrv
