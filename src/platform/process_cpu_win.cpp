/*
 * Reads the process's kernel and user times and its affinity mask from Windows, falling back to
 * zero time and one core when a call fails.
 */
#include "platform/process_cpu.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace mrv {
namespace {

// FILETIME counts hundreds of nanoseconds.
std::chrono::nanoseconds span(const FILETIME& time) {
    // The two 32-bit halves are joined first: high 1 and low 0 make 4,294,967,296 ticks, about
    // 429.5 seconds.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return std::chrono::nanoseconds(ticks * 100);
}

}  // namespace

std::chrono::nanoseconds process_cpu_time() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
    return span(kernel) + span(user);
}

int usable_cores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    return std::max(1, std::popcount(static_cast<std::uint64_t>(process)));
}

}  // namespace mrv
