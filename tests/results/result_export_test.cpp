// The export of kept results: CSV that spreadsheet programs and parsers read back field for
// field, and JSON with the record's members.
#include <gtest/gtest.h>

#include "results/result_export.h"

namespace mrv {
namespace {

LocalResult sample() {
    LocalResult r;
    r.record.dl = 93.4;
    r.record.ul = 41.5;
    r.record.ping = 12.0;
    r.record.jitter = 0.25;
    r.record.server_id = ServerId{"17"};
    r.record.server = "Казань, \"ТТК\"";
    r.record.server_url = "https://kzn.example";
    r.record.timestamp = 1'765'000'000;
    r.record.version = "2.1.0";
    r.record.loaded_download = {20, 48.5, 60.0};
    r.record.ip_family = IpFamily::V4;
    r.record.responsiveness_idle = {20, 2400.0, Confidence::High};
    r.record.responsiveness_upload = {27, 512.0, Confidence::Low};
    r.connection_type = "WIFI";
    r.connection_name = "ТТК,\nКазань";
    r.site_saved = true;
    r.site_id = "m-1";
    return r;
}

TEST(ResultExport, CsvQuotesOnlyWhatNeedsIt) {
    const std::string csv = to_csv({sample()});
    EXPECT_EQ(csv,
              "measured_at,download_mbps,upload_mbps,ping_ms,jitter_ms,loaded_download_ms,"
              "loaded_upload_ms,ip_family,server_id,server,server_url,connection_type,"
              "connection_name,version,site_saved,site_id,interface,interface_kind,link_mbps,"
              "local_address,download_bytes,upload_bytes,rpm_idle,rpm_download,rpm_upload\r\n"
              "2025-12-06T05:46:40Z,93.40,41.50,12.00,0.25,48.50,,ipv4,17,"
              "\"Казань, \"\"ТТК\"\"\",https://kzn.example,WIFI,\"ТТК,\nКазань\",2.1.0,1,m-1,"
              ",,,,0,0,2400,,512\r\n");
    EXPECT_EQ(to_csv({}),
              csv.substr(0, csv.find("\r\n") + 2));  // the header alone when nothing is kept
}

// The server's and the connection's names are anybody's text; a spreadsheet program opening the
// file must not run one as a formula.
TEST(ResultExport, CsvTextThatReadsAsAFormulaStaysText) {
    struct Case {
        std::string text, field;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+7 495", "'+7 495"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"-", "'-"},
        {"-12.5", "-12.5"},  // a number stays a number
        {"Казань =1", "Казань =1"},
    };
    for (const Case& c : cases) {
        LocalResult r = sample();
        r.record.server = c.text;
        r.connection_name = c.text;
        const std::string csv = to_csv({r});
        EXPECT_NE(csv.find(",17," + c.field + ",https://kzn.example,WIFI," + c.field + ",2.1.0,"),
                  std::string::npos)
            << csv;
    }
    // Figures and ids keep their signs.
    LocalResult negative = sample();
    negative.record.ping = -1;
    negative.record.server_id = ServerId{"-3"};
    negative.site_id = "-5";
    const std::string csv = to_csv({negative});
    EXPECT_NE(csv.find(",-1.00,0.25,48.50,,ipv4,-3,"), std::string::npos) << csv;
    EXPECT_TRUE(csv.ends_with(",1,-5,,,,,0,0,2400,,512\r\n")) << csv;
    // JSON carries the text as it is.
    LocalResult formula = sample();
    formula.record.server = "=1+1";
    EXPECT_EQ(to_json(formula)["server"], "=1+1");
}

TEST(ResultExport, JsonCarriesTheRecordAndWhereItRan) {
    const Json json = to_json(std::vector<LocalResult>{sample()});
    ASSERT_EQ(json.size(), 1u);
    const Json& r = json[0];
    EXPECT_EQ(r["dl"], 93.4);
    EXPECT_EQ(r["server_id"], 17);
    EXPECT_EQ(r["measured_at"], "2025-12-06T05:46:40Z");
    EXPECT_EQ(r["timestamp"], 1'765'000'000);
    EXPECT_EQ(r["connection_name"], "ТТК,\nКазань");
    EXPECT_EQ(r["site_saved"], true);
    EXPECT_EQ(r["site_id"], "m-1");
    EXPECT_EQ(r["loaded_latency"]["download"]["median"], 48.5);
    EXPECT_EQ(r["responsiveness"]["idle"]["rpm"], 2400);
    EXPECT_EQ(r["responsiveness"]["idle"]["confidence"], "high");
}

}  // namespace
}  // namespace mrv
