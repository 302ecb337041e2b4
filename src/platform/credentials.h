#pragma once
// The operating system's per-user protected credential storage (the keyring), as the settings
// store needs it: one text per (folder, key) entry.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace mrv {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The entry's text, or nothing when there is no entry or the keyring could not be asked;
    // available() tells the two apart afterwards.
    virtual std::optional<std::string> read(const std::string& folder, const std::string& key) = 0;
    // True when the keyring now holds `value` for the entry.
    virtual bool write(const std::string& folder, const std::string& key,
                       const std::string& value) = 0;
    // True when the entry is gone afterwards (also when there was none).
    virtual bool remove(const std::string& folder, const std::string& key) = 0;
    // False once a call has failed or timed out: from then on every call fails at once.
    virtual bool available() const = 0;
};

// The keyring shared by the whole process, so that one failure is remembered by every user.
std::shared_ptr<CredentialStore> system_credential_store();

// A keyring client of its own, with its own memory of failures. `call_timeout` bounds every
// call where the platform's keyring can block.
std::shared_ptr<CredentialStore> open_system_credential_store(
    std::chrono::milliseconds call_timeout);

}  // namespace mrv
