#pragma once
// The agent's log on the standard error stream: one line per event, stamped with the UTC time,
// with every secret the agent knows blanked out.

#include <functional>
#include <string>
#include <vector>

namespace mrv::cli {

class AgentLog {
public:
    using Secrets = std::function<std::vector<std::string>()>;

    explicit AgentLog(Secrets secrets) : secrets_(std::move(secrets)) {}

    void event(const std::string& text) const;

private:
    Secrets secrets_;
};

// `text` with each of `secrets` replaced by "***" and line breaks by spaces.
std::string log_line(std::string text, const std::vector<std::string>& secrets);

}  // namespace mrv::cli
