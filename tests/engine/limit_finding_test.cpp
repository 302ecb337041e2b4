/*
 * Checks the rules that turn a run's measured phases and its network interface into findings about
 * what held the speed back. Most tests walk a table of cases, passing each row's input to one rule
 * function and comparing the optional finding with the row's expected one, where nullopt means the
 * rule stays silent. The later tests run the rules together through find_limits and check the text
 * name of each code. The expected sentences are spelled out in full, so a change of wording in the
 * engine has to be matched here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/limit_finding.h"
#include "engine/result_record.h"

namespace mrv {
namespace {

const char* const CPU_97 = "Скорость ограничена этим компьютером: процессор загружен на 97 %";
const char* const WIFI_TEXT =
    "Замер шёл по Wi-Fi: скорость зависит от сигнала и соседних сетей, по кабелю она может быть "
    "выше";
const char* const VPN_TEXT =
    "Замер шёл через VPN: это скорость туннеля и его сервера, а не самой линии";
const char* const RISING_TEXT =
    "Скорость ещё росла к концу замера: линия не успела заполниться, более длинный тест покажет "
    "точнее";

// The speed is a fixed filler for rows about CPU load. At 100 Mbit/s it also stays far below nine
// tenths of a 1000 Mbit/s link, so the wired row further down triggers no adapter finding.
PhaseLoad cpu(double percent) {
    return {.mbps = 100.0, .cpu_percent = percent};
}

// The busiest phase counts; below the bound, or with no CPU figure, nothing is said.
TEST(LimitFinding, ClientCpuRule) {
    // The bound is applied to the raw figure and rounding only affects the text: 84.9 would print
    // as 85 yet gives no finding, while 97.2 and 96.6 both read as 97.
    const struct {
        std::vector<PhaseLoad> phases;
        std::optional<std::string> text;
    } cases[] = {
        {{cpu(97.2), cpu(40.0)}, CPU_97},
        {{cpu(20.0), cpu(96.6)}, CPU_97},
        {{cpu(85.0)}, "Скорость ограничена этим компьютером: процессор загружен на 85 %"},
        {{cpu(84.9), cpu(84.9)}, std::nullopt},
        // A little over the cores' time, counted late by the system, still reads as full.
        {{cpu(103.0)}, "Скорость ограничена этим компьютером: процессор загружен на 100 %"},
        {{PhaseLoad{.mbps = 900.0}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = client_cpu_limit(c.phases);
        // A fatal check, because the lines below dereference both optionals and may do so only
        // when the two agree.
        ASSERT_EQ(found.has_value(), c.text.has_value()) << c.text.value_or("(nothing)");
        if (!found) continue;
        EXPECT_EQ(found->code, LimitCode::ClientCpu);
        EXPECT_EQ(found->text, *c.text);
    }
}

// Either phase reaching nine tenths of the negotiated rate filled the adapter; the rate is
// written with the gauge's unit.
TEST(LimitFinding, AdapterRule) {
    // At 1000 Mbit/s the bound is 900: exactly 900.0 counts and 899.9 does not. A link rate of 0
    // must be handled like a missing one, since any speed would reach nine tenths of zero.
    const struct {
        double download, upload;
        std::optional<int> link_mbps;
        std::optional<std::string> text;
    } cases[] = {
        {941.0, 300.0, 1000, "Скорость ограничена сетевой картой: 1 Гбит/с"},
        {300.0, 900.0, 1000, "Скорость ограничена сетевой картой: 1 Гбит/с"},
        {899.9, 899.9, 1000, std::nullopt},
        {94.0, 93.0, 100, "Скорость ограничена сетевой картой: 100 Мбит/с"},
        {2300.0, 10.0, 2500, "Скорость ограничена сетевой картой: 2.5 Гбит/с"},
        {9500.0, 10.0, 10000, "Скорость ограничена сетевой картой: 10 Гбит/с"},
        {941.0, 941.0, std::nullopt, std::nullopt},
        {941.0, 941.0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<PhaseLoad> phases{{.mbps = c.download}, {.mbps = c.upload}};
        const auto found = adapter_limit(phases, c.link_mbps);
        // A missing link rate prints as -1, which tells that row apart from the one with a rate of
        // 0.
        ASSERT_EQ(found.has_value(), c.text.has_value())
            << c.download << " of " << c.link_mbps.value_or(-1);
        if (!found) continue;
        EXPECT_EQ(found->code, LimitCode::Adapter);
        EXPECT_EQ(found->text, *c.text);
    }
}

TEST(LimitFinding, LinkKindRule) {
    const struct {
        InterfaceKind kind;
        std::optional<LimitFinding> found;
    } cases[] = {
        {InterfaceKind::Wifi, LimitFinding{LimitCode::Wifi, WIFI_TEXT}},
        {InterfaceKind::Vpn, LimitFinding{LimitCode::Vpn, VPN_TEXT}},
        {InterfaceKind::Ethernet, std::nullopt},
        {InterfaceKind::Mobile, std::nullopt},
        {InterfaceKind::Loopback, std::nullopt},
        {InterfaceKind::Other, std::nullopt},
    };
    // Whole findings are compared, so code and text are checked at once, and an unexpected finding
    // fails too.
    for (const auto& c : cases)
        EXPECT_EQ(link_kind_limit(c.kind), c.found) << interface_kind_name(c.kind);
}

TEST(LimitFinding, StillRisingRule) {
    const struct {
        std::vector<PhaseLoad> phases;
        bool found;
    } cases[] = {
        {{{.still_rising = true}, {}}, true},
        {{{}, {.still_rising = true}}, true},
        {{{}, {}}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        const auto found = still_rising_limit(c.phases);
        // The explicit std::optional gives both branches of the conditional a common type.
        EXPECT_EQ(found, c.found ? std::optional(LimitFinding{LimitCode::StillRising, RISING_TEXT})
                                 : std::nullopt);
    }
}

// All rules together, in a fixed order; a run whose interface was not told gets only the rules
// of its figures.
TEST(LimitFinding, FindLimitsCollectsEveryRuleInOrder) {
    // With this link the adapter bound is 270 Mbit/s, so the 290 in the first row reaches it.
    const ConnectionInfo wifi{.name = "wlan0", .kind = InterfaceKind::Wifi, .link_mbps = 300};
    const ConnectionInfo wired{.name = "eth0", .kind = InterfaceKind::Ethernet, .link_mbps = 1000};
    const struct {
        const char* label;
        std::vector<PhaseLoad> phases;
        std::optional<ConnectionInfo> connection;
        std::vector<LimitCode> codes;
    } cases[] = {
        {"everything",
         {{.mbps = 290.0, .cpu_percent = 97.0, .still_rising = true}, {.mbps = 20.0}},
         wifi,
         {LimitCode::ClientCpu, LimitCode::Adapter, LimitCode::Wifi, LimitCode::StillRising}},
        {"a wired line with room to spare", {cpu(30.0), cpu(25.0)}, wired, {}},
        {"an unknown interface",
         {{.mbps = 950.0, .cpu_percent = 90.0}},
         std::nullopt,
         {LimitCode::ClientCpu}},
    };
    for (const auto& c : cases) {
        std::vector<LimitCode> codes;
        for (const LimitFinding& finding : find_limits(c.phases, c.connection))
            codes.push_back(finding.code);
        // Comparing whole vectors catches a missing, extra or misplaced code.
        EXPECT_EQ(codes, c.codes) << c.label;
    }
}

TEST(LimitFinding, CodeNames) {
    const struct {
        LimitCode code;
        const char* name;
    } cases[] = {{LimitCode::ClientCpu, "client_cpu"},
                 {LimitCode::Adapter, "adapter"},
                 {LimitCode::Wifi, "wifi"},
                 {LimitCode::Vpn, "vpn"},
                 {LimitCode::StillRising, "still_rising"}};
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (const auto& c : cases) EXPECT_STREQ(limit_code_name(c.code), c.name);
}

}  // namespace
}  // namespace mrv
