/*
 * Words the responsiveness figures in Russian. The line and the rating can be used apart or joined
 * by rated_responsiveness_line(), and loaded_rpm() picks the one figure that stands for both
 * loaded phases.
 */
#include "site/responsiveness_text.h"

#include <algorithm>
#include <cmath>

#include "util/format.h"

namespace mrv {
namespace {

// Round trips a minute below which a video call stutters, and above which nothing waits.
constexpr double SLUGGISH_RPM = 200.0;
// This bound itself still rates as "средняя".
constexpr double BRISK_RPM = 800.0;

}  // namespace

std::string confidence_word(Confidence confidence) {
    switch (confidence) {
        case Confidence::Low:
            return "низкая";
        case Confidence::Medium:
            return "средняя";
        case Confidence::High:
            return "высокая";
    }
    // Reached only by a value that no case names.
    return "низкая";
}

std::string responsiveness_line(std::optional<double> rpm) {
    return "Отзывчивость: " +
           (rpm ? std::to_string(std::llround(*rpm)) + " RPM" : std::string("—"));
}

// Judges the figure before rounding, while responsiveness_line() prints it rounded to a whole
// number.
std::string responsiveness_rating(double rpm) {
    if (rpm < SLUGGISH_RPM) return "низкая — видеозвонки будут подтормаживать";
    if (rpm <= BRISK_RPM) return "средняя";
    return "высокая";
}

// The slower direction decides: 1200 and 300 give 300. With a figure from one phase only, that one
// is used.
std::optional<double> loaded_rpm(const Responsiveness& download, const Responsiveness& upload) {
    if (download.rpm && upload.rpm) return std::min(*download.rpm, *upload.rpm);
    return download.rpm ? download.rpm : upload.rpm;
}

std::string rated_responsiveness_line(double rpm) {
    return responsiveness_line(rpm) + " · " + responsiveness_rating(rpm);
}

std::string retransmission_line(double percent) {
    return "повторные передачи " + format_fixed(percent, 1) + " %";
}

}  // namespace mrv
