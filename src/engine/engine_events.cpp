/*
 * Turns a phase into its fixed lowercase name, "download" or "upload".
 */
#include "engine/engine_events.h"

namespace mrv {

const char* phase_name(Phase phase) {
    return phase == Phase::Download ? "download" : "upload";
}

}  // namespace mrv
