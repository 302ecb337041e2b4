#pragma once
// The agent's data budget: what its speed tests may move in a calendar month (UTC) on a metered
// link, kept in the agent's store so that a restart does not start the month afresh.

#include <cstdint>
#include <memory>
#include <string>

#include "settings/config.h"
#include "settings/settings.h"

namespace mrv::cli {

class DataBudget {
public:
    DataBudget(std::shared_ptr<Config> config, std::uint64_t limit);

    // Whether a speed test begun at `now` (Unix seconds) keeps within the budget, judged by
    // what the last ones took.
    bool allows(std::int64_t now);
    // A speed test that moved `bytes`, at `now`.
    void add(std::uint64_t bytes, std::int64_t now);
    std::uint64_t used(std::int64_t now);
    std::uint64_t limit() const { return limit_; }
    // "превышен лимит трафика: использовано N из M"
    std::string refusal(std::int64_t now);

private:
    // The stored usage, a new month's empty.
    AgentDataUsage current(std::int64_t now);

    std::shared_ptr<Config> config_;
    std::uint64_t limit_;
};

}  // namespace mrv::cli
