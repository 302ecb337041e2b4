#pragma once
// The settings store: a thread-safe key/value map of JSON values persisted as config.json in the
// program's data folder. Credential keys never reach the file; they live in the OS keyring.
//
// Several processes may keep one file (the window and the command line, agents started at once):
// a save writes the keys this store changed onto what the file holds at that moment, under a lock
// on the file beside it, so that what another process saved meanwhile survives. The store's
// memory keeps what it read at the start and what was set since.
//
// Each key whose value a set() or update() changed is announced to the subscribers once the value
// is stored and saved (see SettingChanges).
//
// The keyring can be slow (a D-Bus round trip, seconds when its daemon hangs), so it is read and
// written on the store's own thread and never under the settings lock. The store starts without
// waiting for it: only a get() of a credential the keyring has not yet given waits, and set()
// never does.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "settings/setting_changes.h"
#include "util/json.h"

namespace mrv {

class CredentialStore;
struct JsonFileRead;

class Config {
public:
    // `folder` is the data folder's name under app_data_dir(); `credentials` defaults to the
    // platform keyring.
    explicit Config(const std::string& folder, const std::string& filename = "config.json",
                    std::shared_ptr<CredentialStore> credentials = nullptr);
    // Waits for the keyring writes still under way.
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // The stored value (also a stored null), else the default of DEFAULTS, else `dflt`.
    Json get(const std::string& key, const Json& dflt = nullptr) const;
    void set(const std::string& key, Json value, bool save = true);
    // `values` is a JSON object; its pairs are stored in its order as one change.
    void update(const Json& values, bool save = true);
    Json all() const;
    void save();
    // Hears of every declared key whose value changes from now on, on the writer's thread.
    [[nodiscard]] SettingChanges::Subscription subscribe(SettingChanges::Callback callback) {
        return listeners_.subscribe(std::move(callback));
    }
    // Waits until the keyring has caught up with every change made so far; true when it holds
    // every credential as set (false when no keyring answers: they live in memory only).
    bool flush_credentials();

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& path() const { return path_; }

    static const Json& defaults();
    static bool is_credential_key(const std::string& key);

private:
    using Credentials = std::map<std::string, std::string>;
    using Changes = std::map<std::string, unsigned long long>;
    struct Snapshot {
        Json data;
        Changes unsaved;
        Credentials clear_in_file;
    };

    // What this store has for the file now. Caller holds lock_.
    Snapshot snapshot_locked();
    // The text to write: `on_disk` with this store's unsaved keys, and the keys the file lacks.
    static Json merged_file(const Snapshot& snapshot, const Json& on_disk);
    void mark_unsaved_locked(const std::string& key);
    // Stores `value` under `key`; the key joins `changed` when it is declared and its value is a
    // new one. Caller holds lock_.
    void store_locked(const std::string& key, Json value, std::vector<SettingKey>& changed);
    void announce(const std::vector<SettingKey>& changed) const;
    // Runs `step` holding write_mutex_ and the file lock; says once when that or `step` fails.
    void under_file_lock(const std::function<void()>& step);
    // Caller holds write_mutex_ and the file lock.
    void write_locked();
    void write_file();
    // A first start beside another one takes the identifier that one saved, not one of its own.
    void settle_device_id();
    Credentials wanted_credentials() const;
    // The keyring thread's first step: the credentials the file does not hold, from the keyring.
    void read_credentials();
    // Until the keyring thread has read `key` (or a set() has given it a value). Caller holds
    // `lock` on lock_.
    void wait_for_credential(std::unique_lock<std::recursive_mutex>& lock,
                             const std::string& key) const;
    // Asks the keyring thread for one more pass over the credentials.
    void request_keyring_pass();
    // The keyring thread: brings the keyring in line with the credentials of data_.
    void keyring_loop();
    // Returns true when the keyring holds `wanted` afterwards.
    bool sync_keyring(const Credentials& wanted);
    void forget_clear_copies(const Credentials& stored);
    void say_memory_only();
    void remove_stale_temporary_file() const;
    // Says why the settings file could not be read and moves a damaged one aside. A file that
    // another process replaced meanwhile is read instead; the result is what the store starts on.
    JsonFileRead set_aside_unreadable(JsonFileRead read);
    // Moves the damaged file aside; what to tell about it.
    std::string set_aside_damaged();

    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::filesystem::path lock_path_;
    std::shared_ptr<CredentialStore> credentials_;

    mutable std::recursive_mutex lock_;
    Json data_;
    // The credentials the keyring thread has still to read; their values in data_ are not yet
    // theirs. Guarded by lock_.
    std::set<std::string> unread_credentials_;
    mutable std::condition_variable_any credential_read_;
    // The keys changed since the file last took them, each with the number of its latest change.
    Changes unsaved_;
    unsigned long long changes_ = 0;
    // Credentials an older file held in the clear. The file keeps them until the keyring holds
    // them, so that a keyring that does not answer never signs the user out for good.
    Credentials clear_in_file_;

    std::mutex write_mutex_;
    bool said_save_failed_ = false;

    SettingChanges listeners_;

    // The keyring thread's state, guarded by keyring_mutex_.
    std::mutex keyring_mutex_;
    std::condition_variable keyring_wake_;
    unsigned long long keyring_wanted_ = 0;  // passes asked for
    unsigned long long keyring_done_ = 0;    // passes whose request has been served
    bool keyring_in_line_ = true;            // whether the last pass left everything in place
    bool stopping_ = false;
    bool said_memory_only_ = false;
    std::thread keyring_thread_;
    // What the keyring is known to hold per credential key ("" = no entry; nothing = unknown).
    // Saves are frequent and every keyring call is a D-Bus round trip, so unchanged credentials
    // are not written again. Only the keyring thread touches it after construction.
    std::map<std::string, std::optional<std::string>> keyring_holds_;
};

}  // namespace mrv
