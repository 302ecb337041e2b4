/*
 * Fills two tables of function pointers by looking the functions up by name in GIO and libsecret
 * at run time. A caller asks for a table, and the first request loads the library and binds its
 * functions; later requests return the same table. GIO and libsecret are loaded independently, so
 * using one does not bring in the other's table.
 */
#include "platform/glib_libraries_linux.h"

#include "platform/shared_library.h"

namespace mrv {
namespace {

// The libraries are never unloaded: GLib's own threads (GDBus's worker, the thread pool) outlive
// any owner.
GioApi load_gio() {
    static const SharedLibrary library("libgio-2.0.so.0");
    GioApi api;
    library.bind(api.cancellable_new, "g_cancellable_new");
    library.bind(api.cancellable_cancel, "g_cancellable_cancel");
    library.bind(api.object_unref, "g_object_unref");
    library.bind(api.error_free, "g_error_free");
    library.bind(api.dbus_connect, "g_dbus_connection_new_for_address_sync");
    library.bind(api.dbus_call, "g_dbus_connection_call_sync");
    library.bind(api.dbus_close, "g_dbus_connection_close_sync");
    library.bind(api.variant_new, "g_variant_new");
    library.bind(api.variant_unref, "g_variant_unref");
    library.bind(api.variant_is_of_type, "g_variant_is_of_type");
    library.bind(api.variant_get_variant, "g_variant_get_variant");
    library.bind(api.variant_get_child_value, "g_variant_get_child_value");
    library.bind(api.variant_get_uint32, "g_variant_get_uint32");
    return api;
}

SecretApi load_secret() {
    static const SharedLibrary library("libsecret-1.so.0");
    SecretApi api;
    library.bind(api.lookup, "secret_password_lookup_sync");
    library.bind(api.store, "secret_password_store_sync");
    library.bind(api.clear, "secret_password_clear_sync");
    library.bind(api.free, "secret_password_free");
    return api;
}

}  // namespace

const GioApi& gio_api() {
    // Initialising a local static makes concurrent first callers wait for one load. If the load
    // throws, the static stays uninitialised and the next call starts it again.
    static const GioApi api = load_gio();
    return api;
}

const SecretApi& secret_api() {
    static const SecretApi api = load_secret();
    return api;
}

}  // namespace mrv
