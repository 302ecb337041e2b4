#pragma once
// The agent's log, on the standard error stream and in the program's log file: one line per event,
// stamped with the UTC time, with every secret the agent knows blanked out — as text for people, or
// as one JSON object a line for the journal and log collectors. Texts in it come from the site and
// servers too, so each entry is made safe to show on a terminal and kept short.

#include <functional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/log.h"

namespace mrv::cli {

enum class LogFormat { Human, Json };

class AgentLog {
public:
    using Secrets = std::function<std::vector<std::string>()>;

    explicit AgentLog(Secrets secrets, LogFormat format = LogFormat::Human)
        : secrets_(std::move(secrets)), format_(format) {}

    // `fields`: an object of the event's figures and names for the JSON lines; people read them
    // in `text` already.
    void event(const std::string& text, LogLevel level = LogLevel::Info,
               const Json& fields = Json::object()) const;

private:
    Secrets secrets_;
    LogFormat format_;
};

// `text` with each of `secrets` replaced by "***", then printable (line breaks as spaces, control
// characters and bytes that are not UTF-8 as U+FFFD), its middle cut out past 500 characters.
std::string log_line(std::string text, const std::vector<std::string>& secrets);

// The JSON line of an event: {"time", "level", "event", "fields"}, every text in it cleaned as
// log_line cleans the event's.
std::string json_log_line(const std::string& time, LogLevel level, const std::string& text,
                          const Json& fields, const std::vector<std::string>& secrets);

}  // namespace mrv::cli
