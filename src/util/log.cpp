#include "util/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/error_stream.h"
#include "util/clock.h"
#include "util/log_file.h"
#include "util/secret_text.h"
#include "util/utf8.h"

namespace mrv {
namespace {

const char* category_name(LogCategory category) {
    switch (category) {
        case LogCategory::Engine:
            return "engine";
        case LogCategory::Site:
            return "site";
        case LogCategory::Update:
            return "update";
        case LogCategory::Ui:
            return "ui";
        case LogCategory::Agent:
            return "agent";
    }
    return "?";
}

// The one log of the process: its sinks, the secrets it blanks, and the lock that keeps every
// line whole.
class ProcessLog {
public:
    static ProcessLog& instance() {
        // Never destroyed: threads and static destructors may still log on the way out.
        static auto* log = new ProcessLog;
        return *log;
    }

    void start(const LogSetup& setup) {
        const std::lock_guard one_at_a_time(lock_);
        file_.reset();
        if (!setup.file.empty()) file_.emplace(setup.file, setup.cap);
        entries_on_stderr_ = setup.entries_on_stderr;
    }

    void mask(const std::string& secret) {
        if (secret.size() < LOG_SECRET_CHARS) return;
        const std::lock_guard one_at_a_time(lock_);
        // Kept for the whole run, expired tokens too: a few thousand searches of a short line
        // cost less than a secret let through.
        if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end())
            secrets_.push_back(secret);
    }

    // `shown`: what the standard error stream shows instead of the entry's line, if anything.
    void entry(LogCategory category, LogLevel level, const std::string& text,
               const std::optional<std::string>& shown) noexcept {
        try {
            const std::lock_guard one_at_a_time(lock_);
            // Blanked before the cut: a secret cut in two would no longer be found.
            const std::string line =
                iso_utc_millis(std::chrono::system_clock::now()) + " " + log_level_name(level) +
                " " + category_name(category) + ": " +
                utf8_prefix(printable_text(without_secrets(text, secrets_)), LOG_ENTRY_CHARS);
            if (stderr_present_ && (shown || entries_on_stderr_))
                to_stderr(shown ? without_secrets(*shown, secrets_) : line);
            if (file_) file_->append(line);
        } catch (...) {
            // Out of memory on the way: the entry is lost, the caller goes on.
        }
    }

private:
    ProcessLog() = default;

    static void to_stderr(const std::string& line) noexcept {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    std::mutex lock_;
    std::optional<LogFile> file_;
    bool entries_on_stderr_ = true;
    const bool stderr_present_ = has_error_stream();
    std::vector<std::string> secrets_;
};

}  // namespace

const char* log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void start_log(const LogSetup& setup) {
    ProcessLog::instance().start(setup);
}

void log_entry(LogCategory category, LogLevel level, const std::string& text) {
    ProcessLog::instance().entry(category, level, text, std::nullopt);
}

void log_shown_entry(LogCategory category, LogLevel level, const std::string& text,
                     const std::string& shown) {
    ProcessLog::instance().entry(category, level, text, shown);
}

void mask_in_log(const std::string& secret) {
    try {
        ProcessLog::instance().mask(secret);
    } catch (...) {
        // Out of memory: there is nothing to log then either.
    }
}

}  // namespace mrv
