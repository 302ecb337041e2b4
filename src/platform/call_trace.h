#pragma once
// The call stack of the running thread as text, for crash reports.

#include <string>

namespace mrv {

// One line per frame, innermost first, in whatever detail the system gives without debug tools
// (module and offset at least). Empty when the system cannot walk the stack.
std::string call_trace();

}  // namespace mrv
