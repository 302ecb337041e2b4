#include "settings/config.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <string_view>
#include <vector>

#include <openssl/rand.h>

#include "platform/credentials.h"
#include "platform/private_files.h"
#include "settings/setting_keys.h"
#include "util/hex.h"
#include "util/json_file.h"
#include "util/json_text.h"
#include "util/paths.h"

namespace mrv {
namespace {

// The credential keys' names, in declaration order.
const std::vector<std::string>& credential_keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        for (const SettingDeclaration& declaration : setting_declarations()) {
            if (declaration.credential) names.emplace_back(declaration.name);
        }
        return names;
    }();
    return keys;
}

std::string new_device_id() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // An identifier, not a secret: a weaker source beats having none.
        std::random_device source;
        for (auto& b : bytes) b = static_cast<unsigned char>(source());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string id;
    id.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        append_hex_byte(id, bytes[i]);
    }
    return id;
}

bool is_blank(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

}  // namespace

const Json& Config::defaults() {
    static const Json written = [] {
        Json table = Json::object();
        for (const SettingDeclaration& declaration : setting_declarations()) {
            if (declaration.written_by_default) table[declaration.name] = declaration.default_value;
        }
        return table;
    }();
    return written;
}

bool Config::is_credential_key(const std::string& key) {
    for (std::string_view k : credential_keys()) {
        if (k == key) return true;
    }
    return false;
}

Config::Config(const std::string& folder, const std::string& filename,
               std::shared_ptr<CredentialStore> credentials)
    : credentials_(credentials ? std::move(credentials) : system_credential_store()) {
    dir_ = app_data_base() / utf8_path(folder);
    try {
        ensure_private_dir(dir_);
    } catch (const std::exception&) {
        // The program still runs on its settings in memory; every save will fail quietly.
    }
    path_ = dir_ / utf8_path(filename);
    // Earlier versions left the file readable by every account.
    make_private(path_);
    remove_stale_temporary_file();

    data_ = defaults();
    JsonFileRead read = read_json_file(path_, Json::object());
    if (!read.problem.empty()) set_aside_unreadable(read);
    const Json& file = read.object;
    for (const auto& [key, value] : file.items()) data_[key] = value;

    const std::string keyring_folder = path_utf8(dir_);
    for (std::string_view k : credential_keys()) {
        const std::string key(k);
        // A token still in the clear stays in effect; the keyring thread moves it over.
        if (auto it = file.find(key); it != file.end() && it->is_string() && !is_blank(*it)) {
            clear_in_file_[key] = it->get<std::string>();
            continue;
        }
        std::optional<std::string> stored;
        if (credentials_->available()) stored = credentials_->read(keyring_folder, key);
        data_[key] = stored.value_or("");
        if (credentials_->available()) keyring_holds_[key] = stored.value_or("");
    }

    keyring_thread_ = std::thread([this] { keyring_loop(); });
    const std::string device_id_key = setting_name(SettingKey::DeviceId);
    if (is_blank(data_[device_id_key])) {
        data_[device_id_key] = new_device_id();
        save();
    } else if (!clear_in_file_.empty()) {
        request_keyring_pass();
    }
}

void Config::remove_stale_temporary_file() const {
    // A process killed while saving leaves its temporary file behind. A young one may belong to
    // another process (the command line beside the window) that is saving right now.
    const std::filesystem::path tmp = temporary_path(path_);
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(tmp, ec);
    if (ec || std::filesystem::file_time_type::clock::now() - written < std::chrono::minutes(1))
        return;
    std::filesystem::remove(tmp, ec);
}

Config::~Config() {
    {
        std::lock_guard lock(keyring_mutex_);
        stopping_ = true;
    }
    keyring_wake_.notify_all();
    keyring_thread_.join();
}

Json Config::get(const std::string& key, const Json& dflt) const {
    std::lock_guard lock(lock_);
    if (auto it = data_.find(key); it != data_.end()) return *it;
    const Json& table = defaults();
    if (auto it = table.find(key); it != table.end()) return *it;
    return dflt;
}

void Config::set(const std::string& key, Json value, bool save) {
    {
        std::lock_guard lock(lock_);
        data_[key] = std::move(value);
    }
    if (save) this->save();
}

void Config::update(const Json& values, bool save) {
    if (!values.is_object()) return;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, value] : values.items()) data_[key] = value;
    }
    if (save) this->save();
}

Json Config::all() const {
    std::lock_guard lock(lock_);
    return data_;
}

void Config::save() {
    Snapshot snapshot;
    {
        std::lock_guard lock(lock_);
        snapshot = snapshot_locked();
    }
    write_file(snapshot);
    request_keyring_pass();
}

void Config::request_keyring_pass() {
    {
        std::lock_guard lock(keyring_mutex_);
        ++keyring_wanted_;
    }
    keyring_wake_.notify_all();
}

bool Config::flush_credentials() {
    std::unique_lock lock(keyring_mutex_);
    const unsigned long long target = keyring_wanted_;
    keyring_wake_.wait(lock, [&] { return keyring_done_ >= target; });
    return keyring_in_line_;
}

Config::Snapshot Config::snapshot_locked() {
    Snapshot snapshot{++version_, Json::object()};
    for (const auto& [key, value] : data_.items()) {
        if (!is_credential_key(key)) {
            snapshot.file[key] = value;
            continue;
        }
        const auto clear = clear_in_file_.find(key);
        if (clear == clear_in_file_.end()) continue;
        // Signing out takes the secret out of the file at once; anything else keeps what the
        // file had, and nothing new is ever written there.
        if (is_blank(value))
            clear_in_file_.erase(clear);
        else
            snapshot.file[key] = clear->second;
    }
    return snapshot;
}

void Config::write_file(const Snapshot& snapshot) {
    std::lock_guard lock(write_mutex_);
    // Saves from several threads may finish out of order: a newer text is never overwritten.
    if (snapshot.version < written_version_) return;
    try {
        atomic_write_json(path_, snapshot.file);
        written_version_ = snapshot.version;
    } catch (const std::exception& failure) {
        // Saving never fails its caller: memory keeps the settings, the old file stays whole.
        if (!said_save_failed_)
            std::cerr << "Настройки не сохранены, они действуют до выхода из программы: "
                      << failure.what() << std::endl;
        said_save_failed_ = true;
    }
}

Config::Credentials Config::wanted_credentials() const {
    std::lock_guard lock(lock_);
    Credentials wanted;
    for (std::string_view k : credential_keys()) {
        const std::string key(k);
        const auto it = data_.find(key);
        wanted[key] = it != data_.end() ? json_text(*it) : std::string();
    }
    return wanted;
}

void Config::keyring_loop() {
    std::unique_lock lock(keyring_mutex_);
    for (;;) {
        keyring_wake_.wait(lock, [&] { return stopping_ || keyring_wanted_ > keyring_done_; });
        if (keyring_wanted_ <= keyring_done_) return;  // stopping, nothing left to write
        const unsigned long long target = keyring_wanted_;
        lock.unlock();
        const Credentials wanted = wanted_credentials();
        const bool in_line = sync_keyring(wanted);
        if (in_line)
            forget_clear_copies(wanted);
        else if (std::any_of(wanted.begin(), wanted.end(),
                             [](const auto& entry) { return !entry.second.empty(); }))
            say_memory_only();
        lock.lock();
        keyring_done_ = std::max(keyring_done_, target);
        keyring_in_line_ = in_line;
        keyring_wake_.notify_all();
    }
}

bool Config::sync_keyring(const Credentials& wanted) {
    if (!credentials_->available()) return false;
    const std::string keyring_folder = path_utf8(dir_);
    bool in_line = true;
    for (const auto& [key, value] : wanted) {
        std::optional<std::string>& known = keyring_holds_[key];
        if (known == value) continue;
        const bool ok = value.empty() ? credentials_->remove(keyring_folder, key)
                                      : credentials_->write(keyring_folder, key, value);
        known = ok ? std::optional<std::string>(value) : std::nullopt;
        in_line = in_line && ok;
        if (!credentials_->available()) return false;
    }
    return in_line;
}

void Config::forget_clear_copies(const Credentials& stored) {
    Snapshot snapshot;
    {
        std::lock_guard lock(lock_);
        bool changed = false;
        for (auto it = clear_in_file_.begin(); it != clear_in_file_.end();) {
            const auto held = stored.find(it->first);
            if (held != stored.end() && !held->second.empty()) {
                it = clear_in_file_.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        if (!changed) return;
        snapshot = snapshot_locked();
    }
    write_file(snapshot);
}

void Config::set_aside_unreadable(const JsonFileRead& read) {
    std::string kept;
    if (read.damaged_file) {
        // The next save writes a fresh file; what the user had stays beside it, and so does
        // what an earlier damage set aside: config.json.damaged, then .damaged.1, .2, ...
        std::filesystem::path aside = path_;
        aside += ".damaged";
        // A name that cannot even be looked at ends the search, as a free one does.
        const auto taken = [](const std::filesystem::path& name) {
            std::error_code looked;
            const auto type = std::filesystem::symlink_status(name, looked).type();
            return !looked && type != std::filesystem::file_type::not_found;
        };
        std::error_code ec;
        for (int n = 1; taken(aside); ++n) {
            aside = path_;
            aside += ".damaged." + std::to_string(n);
        }
        std::filesystem::rename(path_, aside, ec);
        if (!ec) kept = "; прежний файл сохранён как " + path_utf8(aside.filename());
    }
    std::cerr << "Настройки: " << path_utf8(path_) << " не прочитан (" << read.problem
              << "), действуют настройки по умолчанию" << kept << "." << std::endl;
}

void Config::say_memory_only() {
    if (said_memory_only_) return;
    said_memory_only_ = true;
    std::cerr << "Связка ключей не отвечает: вход и ключи хранятся только в памяти, до выхода из "
                 "программы."
              << std::endl;
}

}  // namespace mrv
