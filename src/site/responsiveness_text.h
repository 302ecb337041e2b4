#pragma once
// Responsiveness and what TCP saw, written out for people: the figure, its confidence, the
// plain-words rating of the result dialog, and the retransmission line.

#include <optional>
#include <string>

#include "engine/engine_events.h"

namespace mrv {

// "низкая", "средняя", "высокая".
std::string confidence_word(Confidence confidence);

// "Отзывчивость: 850 RPM"; "Отзывчивость: —" without a figure.
std::string responsiveness_line(std::optional<double> rpm);
// What `rpm` means for a call: below 200 "низкая — видеозвонки будут подтормаживать", up to
// 800 "средняя", above "высокая".
std::string responsiveness_rating(double rpm);

// The figure under load: the lower of the two phases' that have one; nothing when neither has.
std::optional<double> loaded_rpm(const Responsiveness& download, const Responsiveness& upload);
// "Отзывчивость: 850 RPM · высокая": the line with its rating.
std::string rated_responsiveness_line(double rpm);

// "повторные передачи 0.4 %" from the share of bytes sent again, in percent.
std::string retransmission_line(double percent);

}  // namespace mrv
