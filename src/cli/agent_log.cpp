#include "cli/agent_log.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#include "util/clock.h"

namespace mrv::cli {

std::string log_line(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "***");
    }
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void AgentLog::event(const std::string& text) const {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    const std::int64_t seconds = ms.count() / 1000;
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms.count() % 1000));
    std::string stamp = iso_utc(seconds);
    stamp.insert(stamp.size() - 1, millis);  // before the closing "Z"
    std::cerr << stamp << " " << log_line(text, secrets_ ? secrets_() : std::vector<std::string>{})
              << std::endl;
}

}  // namespace mrv::cli
