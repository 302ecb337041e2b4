/*
 * Reads the agent's pace from the environment; unset and empty text both mean real time.
 */
#include "cli/agent_pace.h"

#include <cstdlib>

namespace mrv::cli {

std::optional<Pace> pace_from_environment() {
    constexpr double FASTEST = 100000.0;
    const char* text = std::getenv("MIRAVEL_AGENT_PACE");
    if (text == nullptr || *text == '\0') return Pace();
    char* end = nullptr;
    const double speed = std::strtod(text, &end);
    // Written as a negated range so that NaN, which strtod accepts, is refused along with trailing
    // text.
    if (*end != '\0' || !(speed >= 1.0 && speed <= FASTEST)) return std::nullopt;
    return Pace(speed);
}

}  // namespace mrv::cli
