/*
 * Decides whether a due scheduled speed test may start, by comparing the line's present traffic
 * with a share of the last speeds. hold() is asked repeatedly: one call stores a reading of the
 * counters and returns when to come back, a later one takes a second reading and turns the pair
 * into a rate. A returned time means ask again then; no value means run now. The postponement
 * count outlives the samples and returns to zero when a free line or the limit lets a test
 * through.
 */
#include "cli/busy_check.h"

#include <utility>

#include "util/format.h"

namespace mrv::cli {

BusyCheck::BusyCheck(int percent, std::string net_interface, Pace pace, const AgentLog& log)
    : percent_(percent), interface_(std::move(net_interface)), pace_(pace), log_(log) {}

std::optional<BusyCheck::Clock::time_point> BusyCheck::hold(const std::optional<LastSpeeds>& last) {
    if (!last) return std::nullopt;
    // Checked before sampling, so after three postponements the test runs without the counters
    // being read again.
    if (postponed_ == MOST_POSTPONEMENTS) {
        log_.event("линия занята " + std::to_string(postponed_) +
                       " проверки подряд: замер по расписанию больше не откладывается",
                   LogLevel::Info, {{"postponements", postponed_}});
        postponed_ = 0;
        return std::nullopt;
    }
    if (!sample_) {
        const auto counters = read();
        // Without a reading there is nothing to judge by, and the test runs rather than waits.
        if (!counters) return std::nullopt;
        sample_ = Sample{*counters, Clock::now()};
        return sample_->taken + BUSY_SAMPLE;
    }
    // Woken before the sample's end by something else of the loop's.
    if (Clock::now() < sample_->taken + BUSY_SAMPLE) return sample_->taken + BUSY_SAMPLE;
    // The exchange empties sample_ before the second reading, so whichever way this call ends, the
    // next asking starts a new sample.
    const Sample before = *std::exchange(sample_, std::nullopt);
    const auto after = read();
    if (!after) return std::nullopt;
    // The rate uses the time that really passed: a wake-up after 3 s divides the bytes by 3, not
    // by BUSY_SAMPLE.
    const LineRate rate = line_rate(before.counters, *after, Clock::now() - before.taken);
    const auto busy = busy_direction(rate, last, percent_);
    if (!busy) {
        log_.event("линия свободна: " + load_text(rate, *last), LogLevel::Info,
                   load_fields(rate, *last));
        postponed_ = 0;
        return std::nullopt;
    }
    return postpone(rate, *last, *busy);
}

std::optional<InterfaceCounters> BusyCheck::read() {
    auto counters = read_interface_counters(interface_);
    if (counters) {
        // A successful reading rearms the warning, so a later spell of failures is logged once
        // again.
        unreadable_said_ = false;
    } else if (!std::exchange(unreadable_said_, true)) {
        log_.event("счётчики " + interface_text() +
                       " не читаются: замеры по расписанию идут без проверки занятости линии",
                   LogLevel::Warning, {{"interface", interface_}});
    }
    return counters;
}

BusyCheck::Clock::time_point BusyCheck::postpone(const LineRate& rate, const LastSpeeds& last,
                                                 BusyDirection direction) {
    // Raised before the log entry is built, so the first postponement reads as 1 of 3.
    ++postponed_;
    Json fields = load_fields(rate, last);
    fields["busy_direction"] = direction_name(direction);
    fields["postponement"] = postponed_;
    fields["retry_in_s"] = std::chrono::duration<double>(BUSY_POSTPONEMENT).count();
    log_.event("замер по расписанию отложен на " + format_seconds(BUSY_POSTPONEMENT) + " с (" +
                   std::to_string(postponed_) + " из " + std::to_string(MOST_POSTPONEMENTS) +
                   "): линия занята — " + load_text(rate, last),
               LogLevel::Info, fields);
    // Only the wait itself follows the pace; the log text and retry_in_s above keep the nominal
    // 300 s.
    return Clock::now() + pace_.real(BUSY_POSTPONEMENT);
}

std::string BusyCheck::load_text(const LineRate& rate, const LastSpeeds& last) const {
    const LastSpeeds threshold = busy_thresholds(last, percent_);
    const auto mbps = [](double value) { return format_fixed(value, 1) + " Мбит/с"; };
    return "скачивание " + mbps(rate.received_mbps) + " при пороге " +
           mbps(threshold.download_mbps) + ", отдача " + mbps(rate.sent_mbps) + " при пороге " +
           mbps(threshold.upload_mbps) + " (" + std::to_string(percent_) +
           " % скорости последнего замера)";
}

Json BusyCheck::load_fields(const LineRate& rate, const LastSpeeds& last) const {
    const LastSpeeds threshold = busy_thresholds(last, percent_);
    return {{"received_mbps", rate.received_mbps},
            {"sent_mbps", rate.sent_mbps},
            {"download_threshold_mbps", threshold.download_mbps},
            {"upload_threshold_mbps", threshold.upload_mbps},
            {"percent", percent_},
            {"interface", interface_}};
}

// Both phrases are in the genitive, because the warning in read() puts them after «счётчики».
std::string BusyCheck::interface_text() const {
    return interface_.empty() ? "сетевых интерфейсов" : "сетевого интерфейса " + interface_;
}

}  // namespace mrv::cli
