// A run's record as the site and --json readers receive it.
#include <gtest/gtest.h>

#include "engine/latency_stats.h"
#include "engine/loaded_latency.h"
#include "engine/result_record.h"
#include "site/connection_text.h"
#include "site/responsiveness_text.h"
#include "site/result_record_json.h"
#include "site/server_json.h"

namespace mrv {
namespace {

TEST(ResultRecordTest, TheServerIdGoesBackAsTheSiteSentIt) {
    const Json ids[] = {42, "msk-1", nullptr, 1.5, -7, "Москва"};
    for (const Json& id : ids) {
        ResultRecord record;
        record.server_id = server_id_of(Json{{"id", id}, {"name", "x"}});
        // The same text on the wire, which is what the site compares.
        EXPECT_EQ(to_json(record)["server_id"].dump(), id.dump());
    }
    EXPECT_EQ(
        to_json(ResultRecord{.server_id = server_id_of(Json{{"name", "no id"}})})["server_id"],
        nullptr);
    EXPECT_EQ(to_json(ResultRecord{.server_id = server_id_of(Json::array())})["server_id"],
              nullptr);
}

TEST(ResultRecordTest, MembersInTheirOrder) {
    const ResultRecord record{
        .dl = 93.41,
        .ul = 40.5,
        .ping = 4.25,
        .jitter = 0.5,
        .server_id = ServerId{"7"},
        .server = "Москва",
        .server_url = "https://msk.example",
        .timestamp = 1765700000,
        .version = "2.1.0",
        .loaded_download = {.probes = 28, .median = 48.5, .p90 = 61.25},
        .loaded_upload = {.probes = 9},
        .ip_family = IpFamily::V6,
        .connection =
            ConnectionInfo{
                .name = "eth0", .kind = InterfaceKind::Ethernet, .local_address = "2001:db8::2"},
        .data_used = {.download_bytes = 1300000000, .upload_bytes = 7},
        .idle_ping = {.probes = 8, .min = 3.5, .median = 4.25, .max = 9.0},
        .responsiveness_idle = {.probes = 20, .rpm = 4210.0, .confidence = Confidence::High},
        .responsiveness_download = {.probes = 4},
        .limits = {{LimitCode::StillRising, "Скорость ещё росла"}},
        .client_cpu_seconds_per_gb = {.upload = 0.75}};
    // The members the site and older readers know come first, unchanged; the newer ones after.
    EXPECT_EQ(to_json(record).dump(),
              R"({"dl":93.41,"ul":40.5,"ping":4.25,"jitter":0.5,"server_id":7,"server":"Москва",)"
              R"("server_url":"https://msk.example","timestamp":1765700000,"version":"2.1.0",)"
              R"("loaded_latency":{"download":{"median":48.5,"p90":61.25,"probes":28,)"
              R"("min":null,"p99":null},)"
              R"("upload":{"median":null,"p90":null,"probes":9,"min":null,"p99":null}},)"
              R"("ip_family":"ipv6",)"
              R"("connection":{"name":"eth0","kind":"ethernet","link_mbps":null,)"
              R"("local_address":"2001:db8::2"},)"
              R"("data_used":{"download_bytes":1300000000,"upload_bytes":7},)"
              R"("idle_ping":{"min":3.5,"median":4.25,"max":9.0,"probes":8},)"
              R"("responsiveness":{"idle":{"rpm":4210,"probes":20,"confidence":"high"},)"
              R"("download":{"rpm":null,"probes":4,"confidence":null},)"
              R"("upload":{"rpm":null,"probes":0,"confidence":null}},)"
              R"("tcp":{"download":{"srtt_median_ms":null,"min_rtt_ms":null,)"
              R"("retransmitted_percent":null,"samples":0},)"
              R"("upload":{"srtt_median_ms":null,"min_rtt_ms":null,)"
              R"("retransmitted_percent":null,"samples":0}},)"
              R"("limits":[{"code":"still_rising","text":"Скорость ещё росла"}],)"
              R"("client_cpu_seconds_per_gb":{"download":null,"upload":0.75}})");
}

// Median, 90th and 99th percentile by nearest rank and the quickest; a timed-out probe counts as a
// second; too few probes give no figures.
TEST(LoadedLatencyTest, SummaryOfRoundTrips) {
    struct Case {
        std::vector<double> round_trips;
        LoadedLatency want;
    };
    std::vector<double> ten{10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    std::vector<double> eleven_with_timeouts = ten;
    eleven_with_timeouts.push_back(LoadedLatencyProber::TIMEOUT_MS);
    eleven_with_timeouts[0] = LoadedLatencyProber::TIMEOUT_MS;
    std::vector<double> hundred;
    for (int ms = 100; ms >= 1; --ms) hundred.push_back(ms);
    for (const Case& c : {
             Case{{}, {.probes = 0}},
             Case{{5, 5, 5, 5, 5, 5, 5, 5, 5}, {.probes = 9}},
             Case{ten, {.probes = 10, .median = 5.5, .p90 = 9, .min = 1, .p99 = 10}},
             Case{eleven_with_timeouts,
                  {.probes = 11, .median = 6, .p90 = 1000, .min = 1, .p99 = 1000}},
             Case{std::vector<double>(20, 1.0 / 3.0),
                  {.probes = 20, .median = 0.33, .p90 = 0.33, .min = 0.33, .p99 = 0.33}},
             // Of a hundred the 99th is the second largest.
             Case{hundred, {.probes = 100, .median = 50.5, .p90 = 90, .min = 1, .p99 = 99}},
         }) {
        SCOPED_TRACE(c.round_trips.size());
        EXPECT_EQ(LoadedLatencyProber::summarize(c.round_trips), c.want);
    }
}

// The idle ping's probes: the quickest, the median (of the middle two for an even count) and the
// slowest, rounded to two decimals; none for no probes.
TEST(PingSpreadTest, QuickestMedianAndSlowest) {
    struct Case {
        std::vector<double> probes;
        PingSpread want;
    };
    for (const Case& c : {
             Case{{}, {}},
             Case{{7.125}, {.probes = 1, .min = 7.12, .median = 7.12, .max = 7.12}},
             Case{{30, 12, 10, 16}, {.probes = 4, .min = 10, .median = 14, .max = 30}},
             Case{{3, 1, 2}, {.probes = 3, .min = 1, .median = 2, .max = 3}},
         }) {
        SCOPED_TRACE(c.probes.size());
        EXPECT_EQ(ping_spread(c.probes), c.want);
    }
}

// The words people read: the window's line, the result dialog's rating at its edges, the
// confidence and the retransmission line.
TEST(ResponsivenessTextTest, FiguresInWords) {
    EXPECT_EQ(responsiveness_line(850.0), "Отзывчивость: 850 RPM");
    EXPECT_EQ(responsiveness_line(849.6), "Отзывчивость: 850 RPM");
    EXPECT_EQ(responsiveness_line(std::nullopt), "Отзывчивость: —");
    const std::pair<double, const char*> ratings[] = {
        {0, "низкая — видеозвонки будут подтормаживать"},
        {199.9, "низкая — видеозвонки будут подтормаживать"},
        {200, "средняя"},
        {800, "средняя"},
        {800.5, "высокая"},
        {5000, "высокая"},
    };
    for (const auto& [rpm, words] : ratings) EXPECT_EQ(responsiveness_rating(rpm), words) << rpm;
    EXPECT_EQ(confidence_word(Confidence::Low), "низкая");
    EXPECT_EQ(confidence_word(Confidence::Medium), "средняя");
    EXPECT_EQ(confidence_word(Confidence::High), "высокая");
    EXPECT_EQ(retransmission_line(0.4), "повторные передачи 0.4 %");
    EXPECT_EQ(retransmission_line(0), "повторные передачи 0.0 %");
    EXPECT_EQ(rated_responsiveness_line(850), "Отзывчивость: 850 RPM · высокая");
    EXPECT_EQ(rated_responsiveness_line(120.4),
              "Отзывчивость: 120 RPM · низкая — видеозвонки будут подтормаживать");
}

// The figure under load is the worse phase's; a phase without one does not count.
TEST(ResponsivenessTextTest, LoadedFigureIsTheLowerPhase) {
    const Responsiveness none{.probes = 3};
    const Responsiveness fast{.probes = 30, .rpm = 900.0, .confidence = Confidence::High};
    const Responsiveness slow{.probes = 30, .rpm = 150.0, .confidence = Confidence::Medium};
    const struct {
        Responsiveness download, upload;
        std::optional<double> rpm;
    } cases[] = {
        {fast, slow, 150.0}, {slow, fast, 150.0},        {fast, none, 900.0},
        {none, slow, 150.0}, {none, none, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loaded_rpm(c.download, c.upload), c.rpm) << c.rpm.value_or(-1);
}

// An interface as the settings offer it: its first IPv4 address, else its first other one that
// is not link-local, else its name alone; one the system does not list says so.
TEST(ConnectionTextTest, InterfaceChoices) {
    const struct {
        std::vector<InterfaceAddress> addresses;
        const char* text;
    } cases[] = {
        {{{true, "2001:db8::5"}, {false, "192.168.1.5"}}, "eth0 — 192.168.1.5"},
        {{{true, "fe80::1"}, {true, "2001:db8::5"}}, "eth0 — 2001:db8::5"},
        {{{true, "fe80::1"}}, "eth0"},
        {{}, "eth0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interface_choice_text({.name = "eth0", .up = true, .addresses = c.addresses}),
                  c.text);
    EXPECT_EQ(missing_interface_text("eth1"), "eth1 — нет в системе");
}

// What the run moved, in decimal units; the unit follows the rounded figure.
TEST(ConnectionTextTest, DataUsedLineInDecimalUnits) {
    const struct {
        std::uint64_t download, upload;
        const char* line;
    } cases[] = {
        {1'000'000'000, 210'000'000, "Израсходовано: 1.21 ГБ"},
        {845'200'000, 0, "Израсходовано: 845.20 МБ"},
        {999'996'000, 0, "Израсходовано: 1.00 ГБ"},
        {999'994'000, 0, "Израсходовано: 999.99 МБ"},
        {0, 4'000, "Израсходовано: 0.00 МБ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_used_line({.download_bytes = c.download, .upload_bytes = c.upload}), c.line);
}

}  // namespace
}  // namespace mrv
