// A run's record as the site and --json readers receive it.
#include <gtest/gtest.h>

#include "engine/loaded_latency.h"
#include "engine/result_record.h"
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
    const ResultRecord record{.dl = 93.41,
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
                              .connection = ConnectionInfo{.name = "eth0",
                                                           .kind = InterfaceKind::Ethernet,
                                                           .local_address = "2001:db8::2"},
                              .data_used = {.download_bytes = 1300000000, .upload_bytes = 7}};
    EXPECT_EQ(to_json(record).dump(),
              R"({"dl":93.41,"ul":40.5,"ping":4.25,"jitter":0.5,"server_id":7,"server":"Москва",)"
              R"("server_url":"https://msk.example","timestamp":1765700000,"version":"2.1.0",)"
              R"("loaded_latency":{"download":{"median":48.5,"p90":61.25,"probes":28},)"
              R"("upload":{"median":null,"p90":null,"probes":9}},"ip_family":"ipv6",)"
              R"("connection":{"name":"eth0","kind":"ethernet","link_mbps":null,)"
              R"("local_address":"2001:db8::2"},)"
              R"("data_used":{"download_bytes":1300000000,"upload_bytes":7}})");
}

// Median and 90th percentile by nearest rank; a timed-out probe counts as a second; too few
// probes give no figures.
TEST(LoadedLatencyTest, SummaryOfRoundTrips) {
    struct Case {
        std::vector<double> round_trips;
        LoadedLatency want;
    };
    std::vector<double> ten{10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    std::vector<double> eleven_with_timeouts = ten;
    eleven_with_timeouts.push_back(LoadedLatencyProber::TIMEOUT_MS);
    eleven_with_timeouts[0] = LoadedLatencyProber::TIMEOUT_MS;
    for (const Case& c : {
             Case{{}, {.probes = 0}},
             Case{{5, 5, 5, 5, 5, 5, 5, 5, 5}, {.probes = 9}},
             Case{ten, {.probes = 10, .median = 5.5, .p90 = 9}},
             Case{eleven_with_timeouts, {.probes = 11, .median = 6, .p90 = 1000}},
             Case{std::vector<double>(20, 1.0 / 3.0), {.probes = 20, .median = 0.33, .p90 = 0.33}},
         }) {
        SCOPED_TRACE(c.round_trips.size());
        EXPECT_EQ(LoadedLatencyProber::summarize(c.round_trips), c.want);
    }
}

}  // namespace
}  // namespace mrv
