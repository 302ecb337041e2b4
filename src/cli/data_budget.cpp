/*
 * Keeps the month's traffic total and the sizes of the latest runs in the settings store, and
 * judges from both whether another speed test fits the limit. allows() is meant to be asked before
 * a run and add() to record it afterwards. Both go through current(), which sets the total to zero
 * when the stored month is not that of the given time.
 */
#include "cli/data_budget.h"

#include <numeric>

#include "util/clock.h"
#include "util/format.h"

namespace mrv::cli {
namespace {

// Enough runs to even out one that broke off early, few enough to follow a faster line soon.
constexpr std::size_t RECENT_RUNS = 3;

// The first seven characters of the ISO form, such as 2026-12.
std::string month_of(std::int64_t now) {
    return iso_utc(now).substr(0, 7);
}

}  // namespace

DataBudget::DataBudget(std::shared_ptr<Config> config, std::uint64_t limit)
    : config_(std::move(config)), limit_(limit) {}

AgentDataUsage DataBudget::current(std::int64_t now) {
    AgentDataUsage usage = Settings(config_).agent_data_usage();
    const std::string month = month_of(now);
    if (usage.month != month) {
        // What a run takes does not change with the month.
        usage.month = month;
        // Changed in the returned copy only; the store takes over the new month at the next add().
        usage.used = 0;
    }
    return usage;
}

bool DataBudget::allows(std::int64_t now) {
    const AgentDataUsage usage = current(now);
    // With no run recorded yet the expected size is zero, so only a used-up limit refuses the
    // first one.
    const std::uint64_t expected =
        usage.recent.empty()
            ? 0
            : std::accumulate(usage.recent.begin(), usage.recent.end(), std::uint64_t{0}) /
                  usage.recent.size();
    // The first comparison keeps the unsigned subtraction from wrapping. With a limit of 1000 and
    // recent runs of 200, 300 and 400 the mean is 300: 700 used still allows a run, 701 does not.
    return usage.used < limit_ && expected <= limit_ - usage.used;
}

void DataBudget::add(std::uint64_t bytes, std::int64_t now) {
    AgentDataUsage usage = current(now);
    usage.used += bytes;
    usage.recent.push_back(bytes);
    if (usage.recent.size() > RECENT_RUNS)
        usage.recent.erase(usage.recent.begin(),
                           usage.recent.end() - static_cast<std::ptrdiff_t>(RECENT_RUNS));
    Settings(config_).set_agent_data_usage(usage);
}

std::uint64_t DataBudget::used(std::int64_t now) {
    return current(now).used;
}

std::string DataBudget::refusal(std::int64_t now) {
    return "превышен лимит трафика: использовано " + format_bytes(used(now)) + " из " +
           format_bytes(limit_);
}

}  // namespace mrv::cli
