#include "util/notices.h"

#include <iostream>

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
            // A log that fails leaves the notice to the standard error stream.
        }
    }
    std::cerr << text << std::endl;
}

}  // namespace mrv
