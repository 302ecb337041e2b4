#pragma once
// Every key of config.json, declared once: its name in the file, its default, whether it is a
// credential (kept in the keyring, never in the file) and whether a new file gets it written out.
// Code reads and writes settings through Settings, which names keys by SettingKey only.

#include <span>
#include <string>

#include "util/json.h"

namespace mrv {

enum class SettingKey {
    Jwt,
    RefreshToken,
    ApiKey,
    AgentToken,
    AgentId,
    UserName,
    UserEmail,
    Autostart,
    MinimizeToTray,
    BgMonitor,
    Theme,
    ServerMode,
    ServerId,
    TestSeconds,
    Threads,
    IpFamily,
    Interface,
    InterfaceFallback,
    DismissedUpdate,
    LastUpdateCheck,
    DeviceId,
    RegisteredVersion,
    UpdateCache,
    AgentDataUsage,
};

struct SettingDeclaration {
    SettingKey key;
    const char* name;
    Json default_value;
    bool credential = false;
    // Written into every settings file with its default; the update cache is only written once
    // there is something to cache.
    bool written_by_default = true;
};

// In the order a new settings file lists them.
std::span<const SettingDeclaration> setting_declarations();
const SettingDeclaration& declaration_of(SettingKey key);
inline const char* setting_name(SettingKey key) {
    return declaration_of(key).name;
}

}  // namespace mrv
