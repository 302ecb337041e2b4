// The dev site as a test server: the download and upload endpoints.

#include <gtest/gtest.h>

#include "support/devsite_process.h"
#include "support/https.h"

namespace devsite_test {
namespace {

constexpr std::size_t MIB = 1024 * 1024;

// All tests of the suite share one site process, started before the first and stopped after the
// last, so none may rely on a freshly started site.
class TestEndpoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() { site_ = new DevSite(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    static DevSite* site_;
};
DevSite* TestEndpoints::site_ = nullptr;

TEST_F(TestEndpoints, DownloadSendsTheRequestedNumberOfMebibytes) {
    const struct {
        const char* query;
        std::size_t bytes;
    } cases[] = {
        {"?ckSize=1", 1 * MIB},    {"?ckSize=3", 3 * MIB}, {"", 4 * MIB},  // the default
        {"?ckSize=0", 1 * MIB},                                            // at least one
        {"?ckSize=many", 4 * MIB},  // not a number: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The query carries its own question mark, so the empty case asks for the bare path.
        const Reply reply = get(site_->url(std::string("/garbage.php") + c.query));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.size(), c.bytes);
    }
}

TEST_F(TestEndpoints, DownloadIsNotARepeatedShortPattern) {
    // A body that compresses well would let a compressing proxy inflate measured speeds.
    const Reply reply = get(site_->url("/garbage.php?ckSize=2"));
    // Must stop the test on a short body: substr throws when its start lies past the end.
    ASSERT_EQ(reply.body.size(), 2 * MIB);
    // Equal neighbouring blocks would betray any pattern whose length divides 4096, such as 16 or
    // 1024 bytes.
    EXPECT_NE(reply.body.substr(0, 4096), reply.body.substr(4096, 4096));
    // Catches stretches of zero filling, which the block comparison could miss if they lay further
    // on.
    EXPECT_EQ(reply.body.find(std::string(64, '\0')), std::string::npos);
}

TEST_F(TestEndpoints, UploadSinkAcceptsAndDiscardsBodies) {
    // An empty body, a single byte and 16,777,216 bytes must all get the same empty answer.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, 16 * MIB}) {
        SCOPED_TRACE(size);
        const Reply reply = post(site_->url("/empty.php"), std::string(size, 'x'),
                                 {{"Content-Type", "application/octet-stream"}});
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.empty());
    }
    // The same path must also answer a GET, which carries no body.
    const Reply ping = get(site_->url("/empty.php"));
    EXPECT_EQ(ping.status, 200);
    EXPECT_TRUE(ping.body.empty());
}

}  // namespace
}  // namespace devsite_test
