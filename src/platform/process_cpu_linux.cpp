/*
 * Asks the kernel for the process's CPU clock and for an affinity mask, falling back to zero time
 * and one core when a call fails.
 */
#include "platform/process_cpu.h"

#include <sched.h>
#include <time.h>

#include <algorithm>

namespace mrv {

std::chrono::nanoseconds process_cpu_time() {
    timespec spent{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent) != 0) return {};
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

int usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::max(1, CPU_COUNT(&allowed));
}

}  // namespace mrv
