#pragma once
// What the command line prints: the live progress line and the summary of a result.

#include <string>

#include "engine/event_queue.h"
#include "settings/config.h"

namespace mrv::cli {

// The progress line for an engine event, or "" when the event does not change it.
std::string progress_line(const Event& event);

// A few lines for people reading the result.
std::string summary(const Json& record);

}  // namespace mrv::cli
