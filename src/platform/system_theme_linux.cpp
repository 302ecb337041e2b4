// The desktop portal's appearance setting: `color-scheme` is 0 (no preference), 1 (prefer dark)
// or 2 (prefer light).
//
// GDBus must not choose the bus by itself: with DISPLAY set and no session bus it autolaunches
// one. So the call goes only to the address the session announces. Even then a frozen bus daemon
// can stall the connection handshake, which has no timeout of its own, so the call runs on a
// worker that the caller waits for with a deadline; past it, the caller cancels the call and the
// worker ends at once.

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/glib_libraries_linux.h"
#include "platform/system_theme.h"

namespace mrv {
namespace {

constexpr std::chrono::milliseconds TIMEOUT{1000};
constexpr guint32 PREFER_LIGHT = 2;

struct GObjectUnref {
    void operator()(gpointer object) const { gio_api().object_unref(object); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const { gio_api().variant_unref(variant); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using Variant = std::unique_ptr<GVariant, GVariantUnref>;

Connection connect_to(const std::string& address, GCancellable* cancel) {
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return Connection(gio_api().dbus_connect(address.c_str(), flags, nullptr, cancel, nullptr));
}

// The deprecated `Read`, which every portal version has, wraps the value in one variant more than
// the newer `ReadOne`, and some portals add another: peel them all.
std::optional<guint32> as_uint32(Variant value) {
    while (gio_api().variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
        value = Variant(gio_api().variant_get_variant(value.get()));
    }
    if (!gio_api().variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return gio_api().variant_get_uint32(value.get());
}

std::optional<guint32> read_color_scheme(const std::string& address, GCancellable* cancel) {
    const Connection bus = connect_to(address, cancel);
    if (!bus) return std::nullopt;
    const Variant reply(gio_api().dbus_call(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read",
        gio_api().variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(TIMEOUT.count()), cancel,
        nullptr));
    gio_api().dbus_close(bus.get(), cancel, nullptr);
    if (!reply) return std::nullopt;
    return as_uint32(Variant(gio_api().variant_get_child_value(reply.get(), 0)));
}

}  // namespace

bool system_dark() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') return true;
    try {
        gio_api();
    } catch (const std::runtime_error&) {
        return true;
    }

    const std::unique_ptr<GCancellable, GObjectUnref> cancel(gio_api().cancellable_new());
    std::promise<std::optional<guint32>> answer;
    std::future<std::optional<guint32>> scheme = answer.get_future();
    std::jthread worker;
    try {
        worker = std::jthread([&answer, &cancel, bus_address = std::string(address)] {
            answer.set_value(read_color_scheme(bus_address, cancel.get()));
        });
    } catch (const std::system_error&) {
        return true;
    }
    if (scheme.wait_for(TIMEOUT) != std::future_status::ready) {
        gio_api().cancellable_cancel(cancel.get());  // the worker is joined as it ends
        return true;
    }
    return scheme.get() != PREFER_LIGHT;
}

}  // namespace mrv
