// A run's record as the site and --json readers receive it.
#include <gtest/gtest.h>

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
                              .version = "2.1.0"};
    EXPECT_EQ(to_json(record).dump(),
              R"({"dl":93.41,"ul":40.5,"ping":4.25,"jitter":0.5,"server_id":7,"server":"Москва",)"
              R"("server_url":"https://msk.example","timestamp":1765700000,"version":"2.1.0"})");
}

}  // namespace
}  // namespace mrv
