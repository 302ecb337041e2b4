// system_dark() against a real D-Bus daemon on a private bus. A desktop portal cannot run here
// without a desktop session, so where one is needed this process answers the portal's
// Settings.Read on that bus, from a thread of its own.
// Before Qt, whose `signals` macro would break GIO's introspection structs.
#include <gio/gio.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <string>
#include <thread>

#include "platform/system_theme.h"

namespace {

// Sets an environment variable for the length of a scope. The name is kept as a pointer, so it
// must outlive the object, as a string literal does.
class ScopedEnv {
public:
    // The old state is read in the initialisers, before qputenv overwrites it. had_ is needed
    // beside old_ because qgetenv gives an empty array both for an unset variable and for an empty
    // one.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A session bus as the system sets it up, but without service directories, so that a portal
// installed on this machine is not started on it, and with its socket in a folder of its own.
constexpr const char* BUS_CONFIG = R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>)";

// Runs a dbus-daemon for as long as the object lives. dir_ is declared before daemon_, so the
// folder with the socket and the configuration is removed last.
class PrivateBus {
public:
    PrivateBus() {
        QFile config(dir_.filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(QString::fromUtf8(BUS_CONFIG).arg(dir_.path()).toUtf8());
        config.close();
        daemon_.start("dbus-daemon",
                      {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        // Waits for the whole address line, which the daemon prints on its standard output.
        // waitForReadyRead returns false on a timeout or when the process ends; the loop then
        // stops and the address stays empty.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead()) {
        }
        address_ = daemon_.readLine().trimmed();
    }
    ~PrivateBus() {
        // SIGKILL also ends a daemon that freeze() has stopped, where SIGTERM would stay pending.
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QByteArray& address() const { return address_; }
    // A stopped daemon keeps its listening socket, so the kernel can still accept a connection on
    // it, but nothing ever answers.
    void freeze() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP); }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray address_;
};

constexpr const char* PORTAL_XML = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
</node>)";

// Owns org.freedesktop.portal.Desktop on `address` and answers the appearance's colour scheme
// with `value` (the content of the reply's variant); other settings are not found.
class PortalStandIn {
public:
    // Sinking the floating reference makes this object an owner of the value, so it can go into
    // any number of replies until the destructor releases it.
    PortalStandIn(const QByteArray& address, GVariant* value)
        : value_(g_variant_ref_sink(value)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)) {
        std::promise<void> ready;
        std::future<void> owned = ready.get_future();
        // `ready` is a local captured by reference; that works because the constructor waits below
        // until serve() has fulfilled it. The wait also means that the name has been requested
        // before a test asks for the setting.
        thread_ =
            std::thread([this, address = address.toStdString(), &ready] { serve(address, ready); });
        owned.wait();
    }
    ~PortalStandIn() {
        // The quit is queued on the loop's own context instead of being called from here: serve()
        // fulfils the promise before it enters the loop, and a quit arriving between the two would
        // be lost.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // serve() uses the loop, the context and the value until it returns, so they are released
        // only after the join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        g_variant_unref(value_);
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        // "&s" borrows the strings from the parameters; they are not freed here.
        g_variant_get(parameters, "(&s&s)", &name_space, &key);
        if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
            g_strcmp0(key, "color-scheme") != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return;
        }
        // "v" adds one variant layer around value_: a plain uint32 2 goes out as <2>, one already
        // wrapped in a variant as <<2>>.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", static_cast<PortalStandIn*>(self)->value_));
    }

    void serve(const std::string& address, std::promise<void>& ready) {
        // GDBus delivers method calls to the context that is the thread default at registration,
        // so this comes before the object is registered and makes on_call run in loop_.
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(PORTAL_XML, nullptr);
        const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The object is registered before the name is requested, so whoever finds the name also
        // finds the object. The call blocks until the bus replies, without needing loop_ to run.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) g_variant_unref(reply);
        // Fulfilled with or without a reply, so that the constructor does not wait forever.
        ready.set_value();
        g_main_loop_run(loop_);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
    }

    GVariant* value_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

TEST(SystemThemeTest, UnreadableSettingCountsAsDark) {
    {
        SCOPED_TRACE("no session bus");
        const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "");
        EXPECT_TRUE(mrv::system_dark());
    }
    {
        SCOPED_TRACE("the announced bus is gone");
        const ScopedEnv gone("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        EXPECT_TRUE(mrv::system_dark());
    }
    PrivateBus bus;
    // Declared after the bus, so the variable is restored before the daemon is killed.
    const ScopedEnv on_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
    {
        SCOPED_TRACE("a bus without a portal");
        EXPECT_TRUE(mrv::system_dark());
    }
    {
        SCOPED_TRACE("a frozen bus");
        // The last case on this bus, since nothing resumes the daemon. The call below has to give
        // up by itself for the test to end.
        bus.freeze();
        EXPECT_TRUE(mrv::system_dark());
    }
}

TEST(SystemThemeTest, PortalColourSchemeDecides) {
    struct Case {
        const char* what;
        GVariant* (*value)();
        bool dark;
    };
    // Only the number 2 means light, at either nesting depth. 1 and 0 both count as dark, and so
    // does the string "2", because the type must match as well.
    const Case cases[] = {
        {"prefer light, as Read nests it",
         [] { return g_variant_new_variant(g_variant_new_uint32(2)); }, false},
        {"prefer light, as ReadOne gives it", [] { return g_variant_new_uint32(2); }, false},
        {"prefer dark", [] { return g_variant_new_variant(g_variant_new_uint32(1)); }, true},
        {"no preference", [] { return g_variant_new_variant(g_variant_new_uint32(0)); }, true},
        {"not a number", [] { return g_variant_new_variant(g_variant_new_string("2")); }, true},
    };
    PrivateBus bus;
    const ScopedEnv on_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroyed at the end of each round, which closes its connection and gives up the name
        // before the next case requests it.
        const PortalStandIn portal(bus.address(), c.value());
        EXPECT_EQ(mrv::system_dark(), c.dark);
    }
}

}  // namespace
