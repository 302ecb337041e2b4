// Which way a run's connections leave, from its plan and the computer's interfaces, and which
// interface a connection's own address belongs to.

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/run_route.h"
#include "net/wire_meter.h"
#include "site/connection_text.h"

namespace mrv {
namespace {

// The flag before each address is true for IPv6. Each interface stands for one outcome of
// planning: lo and eth0 can carry a run, wlan0 has an address but is down, and wg0 is up without
// an address. The tests below spell out these names, addresses and the link speed, so a change
// here has to be carried into their expected values.
const std::vector<NetworkInterface> INTERFACES = {
    {.name = "lo",
     .up = true,
     .kind = InterfaceKind::Loopback,
     .index = 1,
     .addresses = {{false, "127.0.0.1"}, {true, "::1"}}},
    {.name = "eth0",
     .up = true,
     .kind = InterfaceKind::Ethernet,
     .index = 2,
     .link_mbps = 1000,
     .addresses = {{false, "192.168.1.5"}, {true, "fe80::1"}, {true, "2001:db8::5"}}},
    {.name = "wlan0",
     .up = false,
     .kind = InterfaceKind::Wifi,
     .index = 3,
     .addresses = {{false, "10.0.0.7"}}},
    {.name = "wg0", .up = true, .kind = InterfaceKind::Vpn, .index = 4, .addresses = {}},
};

// Each row gives plan_route a plan and the shared interfaces, and expects either an error text or
// a route. Rows leave out trailing members, which then take their defaults: a row that stops after
// the addresses expects IpFamily::Any and no error.
TEST(RunRoute, FromPlanAndInterfaces) {
    struct Case {
        const char* name;
        RunPlan plan;
        // The tied interface and its addresses, or the error.
        std::optional<std::string> tied;
        // Compared as a whole vector, so the order counts too: eth0 must give its IPv4 address
        // before 2001:db8::5, as in INTERFACES.
        std::vector<std::string> addresses;
        // The family expected of the route, which can differ from the plan's: a plan with only the
        // source 2001:db8::5 asks for no family, yet its route must come out as V6.
        IpFamily family = IpFamily::Any;
        // Decides how the row is checked. When it is set, only the error is compared, and the
        // empty braces before it are mere placeholders that are never read.
        std::string error;
    };
    const Case cases[] = {
        {"auto leaves the route to the system", {}, std::nullopt, {}},
        {"auto keeps the family", {.family = IpFamily::V6}, std::nullopt, {}, IpFamily::V6},
        {"an interface with its addresses, link-local left out",
         {.net_interface = "eth0"},
         "eth0",
         {"192.168.1.5", "2001:db8::5"}},
        {"only those of the family",
         {.family = IpFamily::V4, .net_interface = "eth0"},
         "eth0",
         {"192.168.1.5"},
         IpFamily::V4},
        {"a missing interface",
         {.net_interface = "eth9"},
         {},
         {},
         {},
         "Сетевой интерфейс eth9 не найден"},
        {"one that is down",
         {.net_interface = "wlan0"},
         {},
         {},
         {},
         "Сетевой интерфейс wlan0 отключён"},
        {"one without addresses",
         {.net_interface = "wg0"},
         {},
         {},
         {},
         "У сетевого интерфейса wg0 нет адреса"},
        {"one without an address of the family",
         {.family = IpFamily::V6, .net_interface = "wlan0"},
         {},
         {},
         {},
         "Сетевой интерфейс wlan0 отключён"},
        {"one without an address of the family, up",
         {.family = IpFamily::V6, .net_interface = "lo"},
         "lo",
         {"::1"},
         IpFamily::V6},
        {"with the fallback, a missing interface leaves the route to the system",
         {.family = IpFamily::V4, .net_interface = "eth9", .interface_fallback = true},
         std::nullopt,
         {},
         IpFamily::V4},
        {"with the fallback, one that is down too",
         {.net_interface = "wlan0", .interface_fallback = true},
         std::nullopt,
         {}},
        {"with the fallback, one without addresses too",
         {.net_interface = "wg0", .interface_fallback = true},
         std::nullopt,
         {}},
        {"with the fallback, one that can carry the run is still tied",
         {.net_interface = "eth0", .interface_fallback = true},
         "eth0",
         {"192.168.1.5", "2001:db8::5"}},
        {"a source address never falls back",
         {.source = "192.168.1.99", .interface_fallback = true},
         {},
         {},
         {},
         "Адрес 192.168.1.99 не принадлежит ни одному сетевому интерфейсу этого компьютера"},
        {"a source address ties its interface and only that address",
         {.source = "2001:db8::5"},
         "eth0",
         {"2001:db8::5"},
         IpFamily::V6},
        {"a source address nobody holds",
         {.source = "192.168.1.99"},
         {},
         {},
         {},
         "Адрес 192.168.1.99 не принадлежит ни одному сетевому интерфейсу этого компьютера"},
        {"a source address of another interface than named",
         {.net_interface = "lo", .source = "192.168.1.5"},
         {},
         {},
         {},
         "Адрес 192.168.1.5 не принадлежит сетевому интерфейсу lo"},
        {"a source address of the other family",
         {.family = IpFamily::V6, .source = "192.168.1.5"},
         {},
         {},
         {},
         "Адрес 192.168.1.5 — не адрес IPv6"},
        {"a source address on an interface that is down",
         {.source = "10.0.0.7"},
         {},
         {},
         {},
         "Сетевой интерфейс wlan0 отключён"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = plan_route(c.plan, INTERFACES);
        if (!c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<RouteError>(outcome));
            // The whole text must match, including the interface or address put into it, so
            // rewording a message means changing its rows too.
            EXPECT_EQ(std::get<RouteError>(outcome).text, c.error);
            continue;
        }
        // The streamed text is evaluated only when the assertion fails. On success the variant
        // holds a Route, and std::get<RouteError> would throw.
        ASSERT_TRUE(std::holds_alternative<Route>(outcome)) << std::get<RouteError>(outcome).text;
        const Route& route = std::get<Route>(outcome);
        EXPECT_EQ(route.family, c.family);
        EXPECT_EQ(route.net_interface.has_value(), c.tied.has_value());
        // A route left to the system has no name or addresses to compare, so such a row is
        // finished once its family and the missing interface are checked.
        if (!route.net_interface) continue;
        EXPECT_EQ(route.net_interface->name, *c.tied);
        std::vector<std::string> addresses;
        for (const InterfaceAddress& a : route.net_interface->addresses)
            addresses.push_back(a.text);
        EXPECT_EQ(addresses, c.addresses);
    }
}

// nullopt means that the interfaces could not be listed, which differs from a list lacking the
// wanted one. An empty plan needs no list and still gets a route, a named interface gets an error
// of its own, and the fallback turns that error into an untied route.
TEST(RunRoute, NoListOfInterfacesFailsOnlyATiedRun) {
    EXPECT_TRUE(std::holds_alternative<Route>(plan_route({}, std::nullopt)));
    const auto tied = plan_route({.net_interface = "eth0"}, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<RouteError>(tied));
    EXPECT_EQ(std::get<RouteError>(tied).text, "Не удалось получить список сетевых интерфейсов");
    const auto fallen_back =
        plan_route({.net_interface = "eth0", .interface_fallback = true}, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Route>(fallen_back));
    EXPECT_FALSE(std::get<Route>(fallen_back).net_interface);
}

TEST(RunRoute, ConnectionOfALocalAddress) {
    const auto eth = connection_at("2001:db8::5", INTERFACES);
    ASSERT_TRUE(eth);
    EXPECT_EQ(eth->name, "eth0");
    EXPECT_EQ(eth->kind, InterfaceKind::Ethernet);
    EXPECT_EQ(eth->link_mbps, 1000);
    EXPECT_EQ(eth->local_address, "2001:db8::5");
    EXPECT_EQ(connection_line(*eth), "Ethernet eth0 · 1 Гбит/с");
    const auto wifi = connection_at("10.0.0.7", INTERFACES);
    ASSERT_TRUE(wifi);
    // wlan0 has no link_mbps in INTERFACES, so the line ends after the name, with no separator or
    // speed.
    EXPECT_EQ(connection_line(*wifi), "Wi-Fi wlan0");
    EXPECT_FALSE(connection_at("10.9.9.9", INTERFACES));
}

// Link speeds go by thousands and drop trailing zeros: 2500 becomes 2.5 and 1250 becomes 1.25,
// while 100 stays in megabits.
TEST(RunRoute, SpeedsAndDataForPeople) {
    const struct {
        int mbps;
        const char* text;
    } speeds[] = {{100, "100 Мбит/с"},
                  {1000, "1 Гбит/с"},
                  {2500, "2.5 Гбит/с"},
                  {10000, "10 Гбит/с"},
                  {1250, "1.25 Гбит/с"}};
    for (const auto& s : speeds) EXPECT_EQ(link_speed_text(s.mbps), s.text) << s.mbps;
    // Both directions are added and divided by 1024 three times: 1,300,000,000 / 1,073,741,824 is
    // about 1.21. Dividing by thousands would give 1.30.
    EXPECT_EQ(data_used_text({.download_bytes = 1'200'000'000, .upload_bytes = 100'000'000}),
              "1.21 ГБ");
    // Unlike link speeds, amounts of data keep two decimals, even for zero bytes.
    EXPECT_EQ(data_used_text({}), "0.00 Б");
}

// A socket the system tells nothing of makes the run's count unknown rather than short: the
// record then keeps the estimate from the bodies' bytes.
TEST(WireMeter, ASocketTheSystemCannotTellOfLeavesTheTotalUnknown) {
    WireMeter meter;
    // A meter that has counted nothing knows its total, which is zero. This sets it apart from the
    // unknown total checked at the end.
    ASSERT_TRUE(meter.total());
    EXPECT_EQ(meter.total()->received, 0u);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // A pipe end is a valid descriptor but no socket, so the system has no traffic figures for it.
    // It is counted while still open, so that the failure comes from its kind and not from a
    // closed descriptor.
    meter.count(pipe_ends[0]);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    EXPECT_FALSE(meter.total());
}

// The payload is cut into segments of 1448 bytes, rounded up, with 66 bytes of headers each;
// acknowledgements are one for every two segments, rounded down, at 66 bytes each in the opposite
// direction. So 16406 bytes make 12 segments and 6 acknowledgements, and a single segment makes
// none. With two segments each way, either side carries two data headers and one acknowledgement,
// hence 3 * 66. No payload costs nothing, even with TLS.
TEST(WireMeter, EstimateAddsRecordAndSegmentHeaders) {
    const struct {
        SocketTraffic payload;
        bool tls;
        SocketTraffic wire;
    } cases[] = {
        {{}, true, {}},
        // One full Ethernet segment, and the acknowledgement it needs no more than every second.
        {{.received = 1448}, false, {.received = 1448 + 66, .sent = 0}},
        {{.received = 2 * 1448}, false, {.received = 2 * (1448 + 66), .sent = 66}},
        // A full TLS record (16 KiB and 22 bytes) takes twelve segments; six acknowledgements.
        {{.received = 16384}, true, {.received = 16406 + 12 * 66, .sent = 6 * 66}},
        // Both ways at once: each side's acknowledgements join the other's segments.
        {{.received = 2 * 1448, .sent = 2 * 1448},
         false,
         {.received = 2 * 1448 + 3 * 66, .sent = 2 * 1448 + 3 * 66}},
    };
    for (const auto& c : cases) {
        const SocketTraffic wire = wire_estimate(c.payload, c.tls);
        // The rows have no names, so the payload's two byte counts tell which one failed.
        EXPECT_EQ(wire.received, c.wire.received) << c.payload.received << " / " << c.payload.sent;
        EXPECT_EQ(wire.sent, c.wire.sent) << c.payload.received << " / " << c.payload.sent;
    }
}

}  // namespace
}  // namespace mrv
