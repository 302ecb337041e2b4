#include "util/notices.h"

#include "util/log.h"

namespace mrv {
namespace {

NoticeSink& sink() {
    static NoticeSink current;
    return current;
}

}  // namespace

void set_notice_sink(NoticeSink given) {
    sink() = std::move(given);
}

void notice(const std::string& text) {
    if (sink()) {
        try {
            sink()(text);
            return;
        } catch (...) {
            // A sink that fails leaves the notice to the standard error stream.
        }
    }
    // Through the log: the line stays whole while other threads write theirs, and the file has it.
    log_shown_entry(LogCategory::Ui, LogLevel::Warning, text, text);
}

}  // namespace mrv
