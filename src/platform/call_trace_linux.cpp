/*
 * Captures up to 64 frames of the calling thread and turns each into a line of text.
 */
#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "platform/call_trace.h"

namespace mrv {

std::string call_trace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // One malloc block holds pointers and strings, so one free releases both.
    const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                               &std::free);
    if (!symbols) return {};
    std::string text;
    for (int i = 0; i < count; ++i) text.append(symbols.get()[i]).push_back('\n');
    return text;
}

}  // namespace mrv
