#pragma once
// The GLib family's libraries that the Linux desktop code calls: GIO for the session bus and
// libsecret for the keyring. Each is loaded by the first call that needs it, on that caller's
// thread, not with the program: most starts need neither (no keyring, a theme of the user's
// choosing), and loading them costs the window's start a few milliseconds before its first frame.

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace mrv {

struct GioApi {
    decltype(&::g_cancellable_new) cancellable_new = nullptr;
    decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
    decltype(&::g_dbus_connection_new_for_address_sync) dbus_connect = nullptr;
    decltype(&::g_dbus_connection_call_sync) dbus_call = nullptr;
    decltype(&::g_dbus_connection_close_sync) dbus_close = nullptr;
    decltype(&::g_variant_new) variant_new = nullptr;
    decltype(&::g_variant_unref) variant_unref = nullptr;
    decltype(&::g_variant_is_of_type) variant_is_of_type = nullptr;
    decltype(&::g_variant_get_variant) variant_get_variant = nullptr;
    decltype(&::g_variant_get_child_value) variant_get_child_value = nullptr;
    decltype(&::g_variant_get_uint32) variant_get_uint32 = nullptr;
};

struct SecretApi {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) free = nullptr;
};

// Loaded by the first call from any thread; each throws std::runtime_error naming the library
// and the system's reason when it cannot be loaded, and a later call tries again.
const GioApi& gio_api();
const SecretApi& secret_api();

}  // namespace mrv
