#include "settings/config.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <openssl/rand.h>

#include "platform/credentials.h"
#include "platform/file_lock.h"
#include "platform/private_files.h"
#include "settings/setting_keys.h"
#include "util/hex.h"
#include "util/json_file.h"
#include "util/json_text.h"
#include "util/log.h"
#include "util/notices.h"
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

// A save holds the lock for one read and one write of a small file; a holder that keeps it longer
// is stuck, and the save gives up instead of freezing its caller.
constexpr std::chrono::seconds FILE_LOCK_PATIENCE{10};

bool is_blank(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

std::optional<SettingKey> declared_key(std::string_view name) {
    for (const SettingDeclaration& declaration : setting_declarations()) {
        if (name == declaration.name) return declaration.key;
    }
    return std::nullopt;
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
    lock_path_ = dir_ / utf8_path(filename + ".lock");
    // Earlier versions left the file readable by every account.
    make_private(path_);
    remove_stale_temporary_file();

    data_ = defaults();
    JsonFileRead read = read_json_file(path_, Json::object());
    if (!read.problem.empty()) read = set_aside_unreadable(std::move(read));
    const Json& file = read.object;
    for (const auto& [key, value] : file.items()) data_[key] = value;

    for (std::string_view k : credential_keys()) {
        const std::string key(k);
        // A token still in the clear stays in effect; the keyring thread moves it over.
        if (auto it = file.find(key); it != file.end() && it->is_string() && !is_blank(*it)) {
            clear_in_file_[key] = it->get<std::string>();
            mask_in_log(clear_in_file_[key]);
            continue;
        }
        data_[key] = "";
        unread_credentials_.insert(key);
    }

    keyring_thread_ = std::thread([this] {
        read_credentials();
        keyring_loop();
    });
    if (is_blank(data_[setting_name(SettingKey::DeviceId)]))
        settle_device_id();
    else if (!clear_in_file_.empty())
        request_keyring_pass();
}

void Config::settle_device_id() {
    const std::string key = setting_name(SettingKey::DeviceId);
    {
        std::lock_guard lock(lock_);
        // Made at once, so that a store that cannot save still has one for this run.
        data_[key] = new_device_id();
        mark_unsaved_locked(key);
    }
    under_file_lock([&] {
        const Json on_disk = read_json_file(path_).object;
        if (const auto there = on_disk.find(key); there != on_disk.end() && !is_blank(*there)) {
            std::lock_guard lock(lock_);
            data_[key] = *there;
            unsaved_.erase(key);
            return;
        }
        write_locked();
    });
    request_keyring_pass();
}

void Config::remove_stale_temporary_file() const {
    // A process killed while saving leaves its temporary file behind. A young one may belong to
    // another process (the command line beside the window) that is saving right now.
    for (const std::filesystem::path& tmp : temporary_files(path_)) {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(tmp, ec);
        if (ec || std::filesystem::file_time_type::clock::now() - written < std::chrono::minutes(1))
            continue;
        std::filesystem::remove(tmp, ec);
    }
}

Config::~Config() {
    {
        std::lock_guard lock(keyring_mutex_);
        stopping_ = true;
    }
    keyring_wake_.notify_all();
    keyring_thread_.join();
}

void Config::read_credentials() {
    const std::string keyring_folder = path_utf8(dir_);
    // In the order of their declaration: the window asks for the sign-in first.
    for (const std::string& key : credential_keys()) {
        {
            std::lock_guard lock(lock_);
            if (!unread_credentials_.contains(key)) continue;
        }
        std::optional<std::string> stored;
        if (credentials_->available()) stored = credentials_->read(keyring_folder, key);
        mask_in_log(stored.value_or(""));
        if (credentials_->available()) keyring_holds_[key] = stored.value_or("");
        std::lock_guard lock(lock_);
        // A value set meanwhile is newer than the keyring's.
        if (unread_credentials_.erase(key) != 0) data_[key] = stored.value_or("");
        credential_read_.notify_all();
    }
}

void Config::wait_for_credential(std::unique_lock<std::recursive_mutex>& lock,
                                 const std::string& key) const {
    credential_read_.wait(lock, [&] { return !unread_credentials_.contains(key); });
}

Json Config::get(const std::string& key, const Json& dflt) const {
    std::unique_lock lock(lock_);
    wait_for_credential(lock, key);
    if (auto it = data_.find(key); it != data_.end()) return *it;
    const Json& table = defaults();
    if (auto it = table.find(key); it != table.end()) return *it;
    return dflt;
}

void Config::set(const std::string& key, Json value, bool save) {
    std::vector<SettingKey> changed;
    {
        std::lock_guard lock(lock_);
        store_locked(key, std::move(value), changed);
    }
    if (save) this->save();
    announce(changed);
}

void Config::update(const Json& values, bool save) {
    if (!values.is_object()) return;
    std::vector<SettingKey> changed;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, value] : values.items()) store_locked(key, value, changed);
    }
    if (save) this->save();
    // After the whole group is stored: a subscriber reading one of its keys finds the others too.
    announce(changed);
}

void Config::store_locked(const std::string& key, Json value, std::vector<SettingKey>& changed) {
    const std::optional<SettingKey> declared = declared_key(key);
    const auto old = data_.find(key);
    if (declared && (old == data_.end() || *old != value)) changed.push_back(*declared);
    if (is_credential_key(key) && value.is_string()) mask_in_log(value.get<std::string>());
    if (unread_credentials_.erase(key) != 0) credential_read_.notify_all();
    data_[key] = std::move(value);
    mark_unsaved_locked(key);
}

void Config::announce(const std::vector<SettingKey>& changed) const {
    for (const SettingKey key : changed) listeners_.announce(key);
}

Json Config::all() const {
    std::unique_lock lock(lock_);
    credential_read_.wait(lock, [&] { return unread_credentials_.empty(); });
    return data_;
}

void Config::save() {
    write_file();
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

void Config::mark_unsaved_locked(const std::string& key) {
    unsaved_[key] = ++changes_;
}

Config::Snapshot Config::snapshot_locked() {
    // Signing out takes a secret an older file held in the clear out of it at once; anything
    // else keeps what the file had, and nothing new is ever written there.
    for (auto clear = clear_in_file_.begin(); clear != clear_in_file_.end();) {
        const auto value = data_.find(clear->first);
        if (value == data_.end() || is_blank(*value))
            clear = clear_in_file_.erase(clear);
        else
            ++clear;
    }
    return {data_, unsaved_, clear_in_file_};
}

Json Config::merged_file(const Snapshot& snapshot, const Json& on_disk) {
    Json file = Json::object();
    for (const auto& [key, value] : snapshot.data.items()) {
        if (is_credential_key(key)) {
            const auto clear = snapshot.clear_in_file.find(key);
            if (clear != snapshot.clear_in_file.end()) file[key] = clear->second;
            continue;
        }
        const auto there = on_disk.find(key);
        file[key] = there == on_disk.end() || snapshot.unsaved.contains(key) ? value : *there;
    }
    // Keys another process added since this store read the file.
    for (const auto& [key, value] : on_disk.items()) {
        if (!is_credential_key(key) && !file.contains(key)) file[key] = value;
    }
    return file;
}

void Config::under_file_lock(const std::function<void()>& step) {
    std::lock_guard write(write_mutex_);
    try {
        ensure_private_dir(dir_);
        const FileLock lock(lock_path_, FILE_LOCK_PATIENCE);
        if (!lock.opened())
            throw std::runtime_error("файл блокировки " + path_utf8(lock_path_) +
                                     " не открывается");
        if (!lock.held())
            throw std::runtime_error("файл блокировки " + path_utf8(lock_path_) +
                                     " занят процессом " + std::to_string(lock.holder()));
        step();
    } catch (const std::exception& failure) {
        // Saving never fails its caller: memory keeps the settings, the old file stays whole, and
        // the changes stay unsaved for the next save to try again.
        if (!said_save_failed_)
            notice(std::string("Настройки не сохранены, они действуют до выхода из программы: ") +
                   failure.what());
        said_save_failed_ = true;
    }
}

void Config::write_locked() {
    Snapshot snapshot;
    {
        std::lock_guard lock(lock_);
        snapshot = snapshot_locked();
    }
    // A file that cannot be read now is written over, as at a start that found it so.
    const JsonFileRead on_disk = read_json_file(path_);
    atomic_write_json(
        path_, merged_file(snapshot, on_disk.problem.empty() ? on_disk.object : Json::object()));
    std::lock_guard lock(lock_);
    for (const auto& [key, change] : snapshot.unsaved) {
        // A key set again while the file was written waits for the next save.
        if (const auto it = unsaved_.find(key); it != unsaved_.end() && it->second == change)
            unsaved_.erase(it);
    }
}

void Config::write_file() {
    under_file_lock([this] { write_locked(); });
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
    }
    write_file();
}

JsonFileRead Config::set_aside_unreadable(JsonFileRead read) {
    std::string kept;
    if (read.damaged_file) {
        // Only a file that is still damaged under the lock is moved: the one this store read may
        // have been replaced meanwhile by another process's save.
        const FileLock lock(lock_path_, FILE_LOCK_PATIENCE);
        if (lock.held()) {
            read = read_json_file(path_, Json::object());
            if (read.problem.empty()) return read;
        }
        if (lock.held() && read.damaged_file) kept = set_aside_damaged();
    }
    notice("Настройки: " + path_utf8(path_) + " не прочитан (" + read.problem +
           "), действуют настройки по умолчанию" + kept + ".");
    return read;
}

std::string Config::set_aside_damaged() {
    // The next save writes a fresh file; what the user had stays beside it, and so does what an
    // earlier damage set aside: config.json.damaged, then .damaged.1, .2, ...
    std::filesystem::path aside = path_;
    aside += ".damaged";
    // A name that cannot even be looked at ends the search, as a free one does.
    const auto taken = [](const std::filesystem::path& name) {
        std::error_code looked;
        const auto type = std::filesystem::symlink_status(name, looked).type();
        return !looked && type != std::filesystem::file_type::not_found;
    };
    for (int n = 1; taken(aside); ++n) {
        aside = path_;
        aside += ".damaged." + std::to_string(n);
    }
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    return ec ? std::string() : "; прежний файл сохранён как " + path_utf8(aside.filename());
}

void Config::say_memory_only() {
    if (said_memory_only_) return;
    said_memory_only_ = true;
    notice(
        "Связка ключей не отвечает: вход и ключи хранятся только в памяти, до выхода из "
        "программы.");
}

}  // namespace mrv
