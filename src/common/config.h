#pragma once
// The settings store: a thread-safe key/value map of JSON values persisted as config.json in the
// program's data folder. Credential keys never reach the file; they live in the OS keyring.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace mrv {

using Json = nlohmann::ordered_json;

class CredentialStore;

class Config {
public:
    // `folder` is the data folder's name under app_data_dir(); `credentials` defaults to the
    // platform keyring.
    explicit Config(const std::string& folder, const std::string& filename = "config.json",
                    std::shared_ptr<CredentialStore> credentials = nullptr);

    // The stored value (also a stored null), else the default of DEFAULTS, else `dflt`.
    Json get(const std::string& key, const Json& dflt = nullptr) const;
    void set(const std::string& key, Json value, bool save = true);
    // `values` is a JSON object; its pairs are stored in its order as one change.
    void update(const Json& values, bool save = true);
    Json all() const;
    void save();

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& path() const { return path_; }

    static const Json& DEFAULTS();
    static bool is_credential_key(const std::string& key);

private:
    // Brings the keyring in line with the credential keys of _data. Caller holds _lock.
    void sync_credentials();

    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::shared_ptr<CredentialStore> credentials_;
    mutable std::recursive_mutex _lock;
    Json _data;
    // What the keyring is known to hold per credential key ("" = no entry; nothing = unknown).
    // Saves are frequent and every keyring call is a D-Bus round trip, so unchanged credentials
    // are not written again. Guarded by _lock.
    std::map<std::string, std::optional<std::string>> keyring_holds_;
};

}  // namespace mrv
