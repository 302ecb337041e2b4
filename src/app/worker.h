#pragma once
// Background work of the pages and dialogs: a thread of its own that nobody waits for. Such work
// shares ownership of what it uses (the site client, the UI queue) and reports only through the
// UI queue; it never touches a widget.

#include <functional>

namespace mrv::app {

// Runs `work` detached. A failure inside ends the work with a line on the standard error stream
// naming `what` (a literal), instead of ending the program.
void start_worker(const char* what, std::function<void()> work);

}  // namespace mrv::app
