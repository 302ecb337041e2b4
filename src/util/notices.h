#pragma once
// Where the core's notices for the user go (a settings file that was not read, a keyring that does
// not answer): the standard error stream (and the log's file), unless the program routes them into
// its log as entries of their own.

#include <functional>
#include <string>

namespace mrv {

using NoticeSink = std::function<void(const std::string&)>;

// Set once at start, before any thread gives a notice; an empty sink restores the default.
void set_notice_sink(NoticeSink sink);
void notice(const std::string& text);

}  // namespace mrv
