// Secret Service (gnome-keyring, KWallet) through libsecret.
//
// libsecret can block for a very long time: 50 s on a frozen daemon, and forever when DISPLAY is
// set without a session bus (GDBus autolaunches a bus and the daemon waits on a password prompt
// nobody answers). So every call runs on a short-lived worker thread that the caller waits for
// with a deadline. A call that misses it is cancelled, which ends the worker at once, and the
// keyring is not asked again.

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/credentials.h"
#include "platform/glib_libraries_linux.h"

namespace mrv {
namespace {

constexpr std::chrono::milliseconds DEFAULT_CALL_TIMEOUT{3000};

const SecretSchema* credential_schema() {
    // Constant-initialised: the first workers may ask for it at the same time.
    static const SecretSchema schema = {
        "org.miravel.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Without an address GDBus tries $XDG_RUNTIME_DIR/bus and then autolaunches a bus through X11,
// which is the path that ends in an unanswerable prompt. Only the first two are worth a call.
bool session_bus_reachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    if (runtime_dir == nullptr || *runtime_dir == '\0') return false;
    struct stat st {};
    const std::string socket_path = std::string(runtime_dir) + "/bus";
    return ::stat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

enum class Op { read, write, remove };

// One keyring call, shared by the caller and its worker.
struct Call {
    Op op;
    std::string folder;
    std::string key;
    std::string value;
    GCancellable* cancellable = gio_api().cancellable_new();

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ok = false;
    std::optional<std::string> text;
    std::string error;

    Call(Op o, std::string f, std::string k, std::string v)
        : op(o), folder(std::move(f)), key(std::move(k)), value(std::move(v)) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() { gio_api().object_unref(cancellable); }
};

void perform(Call& call) {
    GError* error = nullptr;
    bool ok = false;
    std::optional<std::string> text;
    const char* folder = call.folder.c_str();
    const char* key = call.key.c_str();
    switch (call.op) {
        case Op::read: {
            gchar* secret = secret_api().lookup(credential_schema(), call.cancellable, &error,
                                                "folder", folder, "key", key, nullptr);
            if (secret != nullptr) {
                text = std::string(secret);
                secret_api().free(secret);
            }
            ok = error == nullptr;
            break;
        }
        case Op::write: {
            const std::string label = "Miravel " + call.key;
            const gboolean stored = secret_api().store(
                credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), call.value.c_str(),
                call.cancellable, &error, "folder", folder, "key", key, nullptr);
            ok = stored && error == nullptr;
            break;
        }
        case Op::remove:
            // FALSE without an error only means there was nothing to delete.
            secret_api().clear(credential_schema(), call.cancellable, &error, "folder", folder,
                               "key", key, nullptr);
            ok = error == nullptr;
            break;
    }
    std::string message;
    if (error != nullptr) {
        message = error->message != nullptr ? error->message : "unknown error";
        gio_api().error_free(error);
    } else if (!ok) {
        message = "the keyring refused to store the entry";
    }
    std::lock_guard lock(call.mutex);
    call.ok = ok;
    call.text = std::move(text);
    call.error = std::move(message);
    call.done = true;
    call.finished.notify_all();
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds call_timeout)
        : call_timeout_(call_timeout) {}

    std::optional<std::string> read(const std::string& folder, const std::string& key) override {
        auto call = run(Op::read, folder, key, {});
        if (!call) return std::nullopt;
        return call->text;
    }

    bool write(const std::string& folder, const std::string& key,
               const std::string& value) override {
        return run(Op::write, folder, key, value) != nullptr;
    }

    bool remove(const std::string& folder, const std::string& key) override {
        return run(Op::remove, folder, key, {}) != nullptr;
    }

    bool available() const override { return !unavailable_.load(); }

private:
    // The finished call on success; nothing once the keyring is (or has just become) unavailable.
    std::shared_ptr<Call> run(Op op, const std::string& folder, const std::string& key,
                              const std::string& value) {
        // One call at a time: concurrent callers would otherwise each pay a time-out.
        std::lock_guard serial(calls_);
        if (unavailable_) return nullptr;
        if (!bus_checked_) {
            bus_checked_ = true;
            if (!session_bus_reachable()) {
                give_up("no D-Bus session bus");
                return nullptr;
            }
        }
        try {
            gio_api();
            secret_api();
        } catch (const std::runtime_error& e) {
            give_up(e.what());
            return nullptr;
        }

        auto call = std::make_shared<Call>(op, folder, key, value);
        // Declared after the call: joined (as the cancelled call ends) before the call goes.
        std::jthread worker;
        try {
            worker = std::jthread([call] {
                try {
                    perform(*call);
                } catch (...) {
                    // Out of memory: the caller sees a failed call rather than a terminated
                    // process.
                    std::lock_guard lock(call->mutex);
                    call->error = "out of memory";
                    call->done = true;
                    call->finished.notify_all();
                }
            });
        } catch (const std::system_error& e) {
            give_up(std::string("cannot start a worker thread: ") + e.what());
            return nullptr;
        }

        std::unique_lock lock(call->mutex);
        if (!call->finished.wait_for(lock, call_timeout_, [&] { return call->done; })) {
            lock.unlock();
            gio_api().cancellable_cancel(call->cancellable);
            give_up("the keyring did not answer in time");
            return nullptr;
        }
        if (!call->ok) {
            std::string reason = call->error;
            lock.unlock();
            give_up(reason);
            return nullptr;
        }
        return call;
    }

    // From now on credentials stay in memory only. The core prints nothing: the program
    // decides what, if anything, to tell its user.
    void give_up(const std::string& /*reason*/) { unavailable_.store(true); }

    const std::chrono::milliseconds call_timeout_;
    std::mutex calls_;
    bool bus_checked_ = false;  // guarded by calls_
    std::atomic<bool> unavailable_{false};
};

}  // namespace

std::shared_ptr<CredentialStore> system_credential_store() {
    static const std::shared_ptr<CredentialStore> store =
        std::make_shared<SecretServiceStore>(DEFAULT_CALL_TIMEOUT);
    return store;
}

std::shared_ptr<CredentialStore> open_system_credential_store(
    std::chrono::milliseconds call_timeout) {
    return std::make_shared<SecretServiceStore>(call_timeout);
}

}  // namespace mrv
