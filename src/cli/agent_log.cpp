#include "cli/agent_log.h"

#include <chrono>

#include "util/clock.h"
#include "util/json_text.h"
#include "util/secret_text.h"
#include "util/utf8.h"

namespace mrv::cli {
namespace {

// Enough for every entry the agent writes of its own; a text from the site (a command's id or
// name, an error) can be of any length and would otherwise flood the log. An entry is mostly
// what happened, the outside text, and why: a longer one keeps its start and its end.
constexpr std::size_t HEAD_CHARS = 300;
constexpr std::size_t TAIL_CHARS = 200;
const char* const CUT_MARK = "…[обрезано]…";

bool starts_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// `text` (valid UTF-8) with its middle cut out when it is longer than the two ends.
std::string shortened(const std::string& text) {
    std::size_t chars = 0;
    for (const char byte : text) chars += starts_character(byte) ? 1 : 0;
    if (chars <= HEAD_CHARS + TAIL_CHARS) return text;
    std::size_t tail = text.size();
    for (std::size_t taken = 0; taken < TAIL_CHARS; taken += starts_character(text[tail]) ? 1 : 0)
        --tail;
    return utf8_prefix(text, HEAD_CHARS) + CUT_MARK + text.substr(tail);
}

}  // namespace

std::string log_line(std::string text, const std::vector<std::string>& secrets) {
    // Cut only after the secrets are blanked: a cut secret would no longer be found.
    return shortened(printable_text(without_secrets(std::move(text), secrets)));
}

std::string json_log_line(const std::string& time, LogLevel level, const std::string& text,
                          const Json& fields, const std::vector<std::string>& secrets) {
    Json cleaned = Json::object();
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items())
            cleaned[log_line(key, secrets)] =
                value.is_string() ? Json(log_line(value.get<std::string>(), secrets)) : value;
    }
    return json_output({{"time", time},
                        {"level", log_level_name(level)},
                        {"event", log_line(text, secrets)},
                        {"fields", cleaned}});
}

void AgentLog::event(const std::string& text, LogLevel level, const Json& fields) const {
    const std::string stamp = iso_utc_millis(std::chrono::system_clock::now());
    const std::vector<std::string> secrets = secrets_ ? secrets_() : std::vector<std::string>{};
    const std::string cleaned = log_line(text, secrets);
    // The log keeps lines from several threads (the keyring's notices among them) apart.
    log_shown_entry(LogCategory::Agent, level, cleaned,
                    format_ == LogFormat::Json ? json_log_line(stamp, level, text, fields, secrets)
                                               : stamp + " " + cleaned);
}

}  // namespace mrv::cli
