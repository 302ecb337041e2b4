#pragma once
// Whether the line is busy enough that a scheduled speed test would only measure what others
// leave of it (and take from them): the traffic on it against the agent's last speeds.

#include <chrono>
#include <optional>

#include "platform/interface_counters.h"

namespace mrv::cli {

// Mbit/s, as the speed tests count them.
struct LineRate {
    double received_mbps = 0.0;
    double sent_mbps = 0.0;
};

// What the agent's last speed test measured, Mbit/s.
struct LastSpeeds {
    double download_mbps = 0.0;
    double upload_mbps = 0.0;
};

enum class BusyDirection { Download, Upload };

// The traffic between two readings of the counters `span` apart. A counter that went back (its
// interface came up anew) says nothing about the span: its direction counts as idle.
LineRate line_rate(const InterfaceCounters& before, const InterfaceCounters& after,
                   std::chrono::duration<double> span);

// The rate above which a direction counts as busy: `percent` of its last speed.
LastSpeeds busy_thresholds(const LastSpeeds& last, int percent);

// The first direction (download, then upload) whose traffic is above its threshold; none when
// neither is, or when there is no last speed test to compare with. A direction the last test
// measured nothing in has no threshold.
std::optional<BusyDirection> busy_direction(const LineRate& rate,
                                            const std::optional<LastSpeeds>& last, int percent);

// "download", "upload": the words of the JSON log.
const char* direction_name(BusyDirection direction);

}  // namespace mrv::cli
