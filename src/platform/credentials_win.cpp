// Windows Credential Manager. Generic credentials named "MiravelPC/<folder>/<key>", one per
// settings folder and key; the secret is kept as its UTF-8 bytes.

#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h must come first.
#include <windows.h>

#include <wincred.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/credentials.h"

namespace mrv {
namespace {

// Asks for the length first, then converts into a buffer of that size. The length is passed
// explicitly, so no terminator is counted. Empty text returns early because the API treats a zero
// length as an error.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Read, write and remove all build the name here; a change of format would orphan the entries
// already stored.
std::wstring target_name(const std::string& folder, const std::string& key) {
    return widen("MiravelPC/" + folder + "/" + key);
}

// Each operation checks unavailable_ first, and an unexpected system error sets it for the rest of
// the object's life. A missing entry does not count as a failure.
class CredentialManagerStore final : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& folder, const std::string& key) override {
        if (unavailable_) return std::nullopt;
        const std::wstring target = target_name(folder, key);
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
            const DWORD error = GetLastError();
            if (error != ERROR_NOT_FOUND) give_up(error);
            return std::nullopt;
        }
        std::string value;
        // An entry with an empty blob yields an empty string, which callers can tell from the
        // nothing of a missing entry.
        if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0) {
            value.assign(reinterpret_cast<const char*>(credential->CredentialBlob),
                         credential->CredentialBlobSize);
            // Wiped before CredFree so that the secret does not linger in freed memory; the
            // returned copy is the caller's.
            SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        }
        CredFree(credential);
        return value;
    }

    bool write(const std::string& folder, const std::string& key,
               const std::string& value) override {
        if (unavailable_) return false;
        // Not const, because CREDENTIALW takes mutable pointers. These buffers must outlive the
        // CredWriteW call.
        std::wstring target = target_name(folder, key);
        std::wstring user = widen(key);
        std::vector<BYTE> blob(value.begin(), value.end());

        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = blob.empty() ? nullptr : blob.data();
        // The entry outlasts the logon session but stays on this computer.
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const BOOL ok = CredWriteW(&credential, 0);
        // Read at once, since a later system call may overwrite the thread's last error.
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        SecureZeroMemory(blob.data(), blob.size());
        if (!ok) {
            // A value too large for one credential fails on its own; the store stays usable.
            if (error != ERROR_INVALID_PARAMETER && error != ERROR_BAD_LENGTH) give_up(error);
            return false;
        }
        return true;
    }

    bool remove(const std::string& folder, const std::string& key) override {
        if (unavailable_) return false;
        const std::wstring target = target_name(folder, key);
        if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) return true;
        give_up(error);
        return false;
    }

    bool available() const override { return !unavailable_.load(); }

private:
    // From now on credentials stay in memory only.
    void give_up(DWORD /*error*/) { unavailable_.store(true); }

    // Atomic because threads sharing the store read and set it without a lock.
    std::atomic<bool> unavailable_{false};
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
    // Initialised once even when threads race here, so all callers share one failure flag.
    static const std::shared_ptr<CredentialStore> store =
        std::make_shared<CredentialManagerStore>();
    return store;
}

// The Credential Manager answers locally and does not block, so there is nothing to bound.
std::shared_ptr<CredentialStore> open_system_credential_store(std::chrono::milliseconds) {
    // A new object starts with its own clear flag.
    return std::make_shared<CredentialManagerStore>();
}

}  // namespace mrv
