// What scripts get from the one-shot command when it fails, and while it runs: each error code
// from a real failure, and the progress events of a real run.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/hostile_server.h"
#include "support/test_server.h"
#include "util/json.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;

// A site stand-in that gives every request the same answer.
std::unique_ptr<test::HostileServer> site_answering(const std::string& status,
                                                    const std::string& body) {
    // The length is counted in bytes, which matters for the Cyrillic body below, where a character
    // takes two bytes in UTF-8.
    return std::make_unique<test::HostileServer>(test::HostileScript{
        .reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body});
}

TEST(RunErrors, EachCodeComesFromItsFailure) {
    auto& server = test::TestServer::instance();
    // Nothing may listen on this port while the test runs, since the row using it expects a
    // refused connection.
    const std::string dead = "https://127.0.0.1:" + std::to_string(test::free_port());
    // The three sites are locals of the test because the table below takes only their addresses:
    // they have to keep answering until the loop is done.
    const auto failing_site = site_answering("500 Internal Server Error", "oops");
    const auto garbage_site = site_answering("200 OK", "<html>не каталог</html>");
    const auto empty_site = site_answering("200 OK", "[]");
    const std::vector<std::string> quick = {"--seconds", "4", "--threads", "2"};
    // Takes the arguments by value and appends the short run's options to that copy. Four seconds
    // is accepted while the table expects 3 to be rejected as out of range.
    const auto with = [&quick](std::vector<std::string> args) {
        args.insert(args.end(), quick.begin(), quick.end());
        return args;
    };
    // Exit status 2 stands for arguments or environment refused before a run, 1 for a run that
    // failed, and 130 for an interrupt, the shell convention of 128 plus SIGINT's 2. The rows vary
    // --format on purpose: the error is the same JSON line under each of them. The interrupt row
    // asks for 30 seconds so that 1.5 s falls well inside the run.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> site;
        std::optional<std::chrono::milliseconds> interrupt;
        int status;
        const char* code;
    } cases[] = {
        {"an unknown option", {"--colour", "--format", "csv"}, {}, {}, 2, "bad_argument"},
        {"a value out of range",
         {"--format", "jsonl", "--seconds", "3"},
         {},
         {},
         2,
         "bad_argument"},
        {"an address that is none",
         {"--json", "--server", "ftp://example.net"},
         {},
         {},
         2,
         "bad_argument"},
        {"a site address that is no HTTPS origin",
         {"--format", "tsv"},
         "http://x.example",
         {},
         2,
         "bad_environment"},
        {"a server that refuses connections",
         with({"--format", "json", "--server", dead}),
         {},
         {},
         1,
         "server_unreachable"},
        {"a server without the endpoints",
         with({"--format", "csv", "--server", server.base() + "/nonexistent"}),
         {},
         {},
         1,
         "measured_nothing"},
        {"a server with an untrusted certificate",
         with({"--format", "jsonl", "--server", server.rogue_base()}),
         {},
         {},
         1,
         "tls_failed"},
        {"an interrupt",
         {"--format", "json", "--server", server.base(), "--seconds", "30"},
         {},
         1500ms,
         130,
         "interrupted"},
        {"a site that fails",
         with({"--format", "json"}),
         failing_site->base(),
         {},
         1,
         "site_error"},
        {"a site that answers garbage",
         with({"--format", "json"}),
         garbage_site->base(),
         {},
         1,
         "site_error"},
        {"an empty catalogue", with({"--format", "json"}), empty_site->base(), {}, 1, "no_servers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = run_cli(c.args, c.interrupt, c.site);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Has to hold before the parse below: stdout must carry exactly one line, with no partial
        // result next to the error.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        const Json said = Json::parse(run.out);
        // The expected object borrows the message from the output itself, so this pins the schema
        // number, the code, the member order and the absence of further members, but not the
        // wording.
        EXPECT_EQ(said.dump(),
                  Json({{"schema", 1},
                        {"error", {{"code", c.code}, {"message", said["error"]["message"]}}}})
                      .dump());
        // The same reason as people read it on stderr.
        const std::string message = said["error"]["message"].get<std::string>();
        // An empty message would be found in any text, so without this check the search in stderr
        // would prove nothing.
        EXPECT_FALSE(message.empty());
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// Events as a dashboard reads them: every line one JSON object with its schema, in the order the
// run went, and the result the same as the record on stdout.
TEST(RunErrors, ProgressEventsOfARealRunAreJsonLinesInOrder) {
    auto& server = test::TestServer::instance();
    const Outcome run = run_cli({"--server", server.base(), "--seconds", "4", "--threads", "2",
                                 "--progress", "jsonl", "--format", "jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.err);
    // The run's shape, one entry per event, with the name of the phase added to a phase event and
    // consecutive ticks folded into one.
    std::vector<std::string> order;
    Json result;
    // Starts below zero so that a first tick at 0 seconds passes; a phase event sets it back to
    // this value.
    double last_elapsed = -1;
    for (std::string line; std::getline(lines, line);) {
        const Json event = Json::parse(line);
        ASSERT_TRUE(event.is_object()) << line;
        // Json keeps members in the order of the text, so the first and last member can be checked
        // by position.
        EXPECT_EQ(event.begin().key(), "event") << line;
        EXPECT_EQ(event.back(), 1) << line;  // "schema", last
        const std::string name = event["event"];
        if (name == "tick") {
            EXPECT_GE(event["mbps"].get<double>(), 0.0) << line;
            EXPECT_GE(event["elapsed_s"].get<double>(), last_elapsed) << line;
            // Updated before a repeated tick is skipped below, so the ticks left out of the order
            // still have to run forward in time.
            last_elapsed = event["elapsed_s"];
            // Ticks are many: the order keeps one per phase.
            if (order.back() == "tick") continue;
        }
        // Elapsed time starts over with each phase, so the previous phase's last tick must not
        // count against the first tick of this one. The entry is pushed here with the phase's
        // name, hence the continue past the common push.
        if (name == "phase") {
            last_elapsed = -1;
            order.push_back(name + " " + event["phase"].get<std::string>());
            continue;
        }
        if (name == "phase_done") {
            EXPECT_GT(event["mbps"].get<double>(), 1.0) << line;
            EXPECT_GE(event["loaded_latency"]["probes"].get<int>(), 0) << line;
        }
        if (name == "ping") {
            EXPECT_GT(event["ping_ms"].get<double>(), 0.0) << line;
        }
        // Kept for the comparison with stdout after the loop. If no result event came, this stays
        // null and that comparison fails.
        if (name == "result") result = event["record"];
        order.push_back(name);
    }
    // A phase without any tick would lack its "tick" entry here, so this also proves that both
    // directions reported progress.
    EXPECT_EQ(order, (std::vector<std::string>{"ping", "phase download", "tick", "phase_done",
                                               "phase upload", "tick", "phase_done", "result"}));
    EXPECT_EQ(result, Json::parse(run.out));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

}  // namespace
}  // namespace mrv
