#pragma once
// What the agent has measured and done, as its metrics show them to dashboards: the Prometheus
// text format (0.0.4), served over HTTP and written to a file for a textfile collector.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/result_record.h"

namespace mrv::cli {

struct AgentFigures {
    std::optional<ResultRecord> last;  // the last speed test's result
    std::uint64_t runs_done = 0;
    std::uint64_t runs_failed = 0;
    std::uint64_t runs_refused = 0;  // not run: over the data budget
    std::uint64_t bytes_used = 0;    // by this run of the agent's measurements
    std::uint64_t failed_site_calls = 0;
    std::optional<std::uint64_t> budget;  // bytes a calendar month
    std::uint64_t budget_used = 0;        // this month, across restarts
};

// The figures in the text format. Latencies are in seconds, as Prometheus reckons time.
std::string metrics_text(const AgentFigures& figures);

}  // namespace mrv::cli
