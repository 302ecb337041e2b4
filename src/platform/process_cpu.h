#pragma once
// What this process spends of the computer's processors.

#include <chrono>

namespace mrv {

// The CPU time every thread of this process has used since it started, user and system time
// together; zero when the system does not say.
std::chrono::nanoseconds process_cpu_time();
// The processors this process may run on (its affinity), at least one.
int usable_cores();

}  // namespace mrv
