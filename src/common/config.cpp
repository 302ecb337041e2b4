/*
 * Keeps the program's settings as one JSON map in memory, backed by a settings file and, for the
 * credential keys, by the keyring. Construction layers the sources: defaults first, then the
 * file's values, then the keyring's credentials. Reads and changes go through the map under one
 * lock, and a save splits the map again, credentials to the keyring and the rest to the file. The
 * record of what the keyring holds links loading and saving, so that a save touches only the
 * credentials that changed.
 */
#include "common/config.h"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

#include <openssl/rand.h>

#include "common/json_file.h"
#include "common/paths.h"
#include "platform/credentials.h"

namespace mrv {
namespace {

// These keys are loaded from the keyring, synced to it and left out of the file; a new secret
// setting must be added here, or it is saved in the clear.
constexpr std::array<std::string_view, 4> CREDENTIAL_KEYS = {"jwt", "refresh_token", "api_key",
                                                             "agent_token"};

// The id is 16 random bytes in hex with dashes after bytes 4, 6, 8 and 10, which gives 32 digits
// and 4 dashes, the 36 characters reserved.
std::string new_device_id() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // An identifier, not a secret: a weaker source beats having none.
        std::random_device source;
        for (auto& b : bytes) b = static_cast<unsigned char>(source());
    }
    // The mask keeps the low four random bits: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += HEX[bytes[i] >> 4];
        id += HEX[bytes[i] & 0x0F];
    }
    return id;
}

// The keyring holds texts; anything else a caller stored under a credential key keeps its JSON
// text there, and null counts as signed out.
std::string credential_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

// Only null and "" are blank; false, 0 and a text of spaces count as values.
bool is_blank(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

}  // namespace

const Json& Config::DEFAULTS() {
    static const Json defaults = {
        {"jwt", ""},
        {"refresh_token", ""},
        {"api_key", ""},
        {"agent_token", ""},
        {"agent_id", ""},
        {"user_name", ""},
        {"user_email", ""},
        {"autostart", false},
        {"minimize_to_tray", true},
        {"bg_monitor", true},
        {"theme", "Тёмная"},
        {"server_mode", "auto"},
        {"server_id", ""},
        {"test_seconds", 10},
        {"threads", 32},
        {"dismissed_update", ""},
        {"last_update_check", 0},
        {"device_id", ""},
        {"registered_version", ""},
    };
    return defaults;
}

bool Config::is_credential_key(const std::string& key) {
    for (std::string_view k : CREDENTIAL_KEYS) {
        if (k == key) return true;
    }
    return false;
}

Config::Config(const std::string& folder, const std::string& filename,
               std::shared_ptr<CredentialStore> credentials)
    : credentials_(credentials ? std::move(credentials) : system_credential_store()) {
    dir_ = app_data_base() / utf8_path(folder);
    try {
        ensure_dir(dir_);
    } catch (const std::exception&) {
        // The program still runs on its settings in memory; every save will fail quietly.
    }
    path_ = dir_ / utf8_path(filename);

    _data = DEFAULTS();
    const Json file = read_json(path_, Json::object());
    // Keys without a default are kept too, so a save writes them back instead of dropping them.
    for (const auto& [key, value] : file.items()) _data[key] = value;

    // The folder's path is part of every keyring call, so settings in different folders do not
    // share entries.
    const std::string keyring_folder = path_utf8(dir_);
    for (std::string_view k : CREDENTIAL_KEYS) {
        const std::string key(k);
        // A token still in the clear stays in effect; the next save moves it to the keyring.
        if (auto it = file.find(key); it != file.end() && it->is_string() && !is_blank(*it)) {
            // Skipping here leaves keyring_holds_ without an entry for the key, which the next
            // save reads as unknown and therefore writes.
            continue;
        }
        std::optional<std::string> stored;
        if (credentials_->available()) stored = credentials_->read(keyring_folder, key);
        _data[key] = stored.value_or("");
        if (credentials_->available()) keyring_holds_[key] = stored.value_or("");
    }

    if (is_blank(_data["device_id"])) {
        _data["device_id"] = new_device_id();
        // Saved at once, so that the next start finds the same id instead of making another.
        save();
    }
}

// Returns a copy, which stays valid whatever other threads store afterwards.
Json Config::get(const std::string& key, const Json& dflt) const {
    std::lock_guard lock(_lock);
    if (auto it = _data.find(key); it != _data.end()) return *it;
    const Json& defaults = DEFAULTS();
    if (auto it = defaults.find(key); it != defaults.end()) return *it;
    return dflt;
}

void Config::set(const std::string& key, Json value, bool save) {
    {
        std::lock_guard lock(_lock);
        _data[key] = std::move(value);
    }
    if (save) this->save();
}

void Config::update(const Json& values, bool save) {
    // Anything but an object changes nothing and does not save either.
    if (!values.is_object()) return;
    {
        std::lock_guard lock(_lock);
        for (const auto& [key, value] : values.items()) _data[key] = value;
    }
    if (save) this->save();
}

Json Config::all() const {
    std::lock_guard lock(_lock);
    return _data;
}

void Config::save() {
    std::lock_guard lock(_lock);
    try {
        // The keyring comes before the file: if this throws, the old file is not replaced and a
        // token still in it is not lost.
        sync_credentials();
        Json file = Json::object();
        for (const auto& [key, value] : _data.items()) {
            if (!is_credential_key(key)) file[key] = value;
        }
        atomic_write_json(path_, file);
    } catch (const std::exception&) {
        // Saving never fails its caller: memory keeps the settings, the old file stays whole.
    }
}

void Config::sync_credentials() {
    // Without a keyring the credentials live in memory only, never in the file instead.
    if (!credentials_->available()) return;
    const std::string keyring_folder = path_utf8(dir_);
    for (std::string_view k : CREDENTIAL_KEYS) {
        const std::string key(k);
        const auto it = _data.find(key);
        const std::string wanted = it != _data.end() ? credential_text(*it) : std::string();
        std::optional<std::string>& known = keyring_holds_[key];
        // An unknown state (nothing) equals no text, not even "", so it always leads to a keyring
        // call.
        if (known == wanted) continue;
        // An empty credential deletes its entry, which is how signing out reaches the keyring.
        const bool ok = wanted.empty() ? credentials_->remove(keyring_folder, key)
                                       : credentials_->write(keyring_folder, key, wanted);
        // After a failure the state is unknown again, so the next save retries this key.
        known = ok ? std::optional<std::string>(wanted) : std::nullopt;
        if (!credentials_->available()) return;
    }
}

}  // namespace mrv
