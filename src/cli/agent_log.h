#pragma once
// The agent's log on the standard error stream: one line per event, stamped with the UTC time,
// with every secret the agent knows blanked out. Texts in it come from the site and servers too,
// so each entry is made safe to show on a terminal and kept short.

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

// `text` with each of `secrets` replaced by "***", then printable (line breaks as spaces, control
// characters and bytes that are not UTF-8 as U+FFFD), its middle cut out past 500 characters.
std::string log_line(std::string text, const std::vector<std::string>& secrets);

}  // namespace mrv::cli
