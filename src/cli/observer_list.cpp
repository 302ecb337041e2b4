/*
 * Forwards each engine report, run number included, to the observers one after another, in list
 * order and on the calling thread. A slow observer therefore delays those after it and the caller.
 * The list is fixed at construction, so calls walk it without a lock; its pointers must not be
 * null.
 */
#include "cli/observer_list.h"

namespace mrv::cli {

void ObserverList::on_status(std::uint64_t run, const std::string& text) {
    for (const auto& observer : observers_) observer->on_status(run, text);
}

void ObserverList::on_ping(std::uint64_t run, const PingResult& ping) {
    for (const auto& observer : observers_) observer->on_ping(run, ping);
}

void ObserverList::on_phase(std::uint64_t run, Phase phase) {
    for (const auto& observer : observers_) observer->on_phase(run, phase);
}

void ObserverList::on_tick(std::uint64_t run, const Tick& tick) {
    for (const auto& observer : observers_) observer->on_tick(run, tick);
}

void ObserverList::on_phase_done(std::uint64_t run, const PhaseEnd& end) {
    for (const auto& observer : observers_) observer->on_phase_done(run, end);
}

void ObserverList::on_result(std::uint64_t run, const ResultRecord& record) {
    for (const auto& observer : observers_) observer->on_result(run, record);
}

// An exception from one observer would keep this report from those after it.
void ObserverList::on_failed(std::uint64_t run, const EngineFailure& failure) {
    for (const auto& observer : observers_) observer->on_failed(run, failure);
}

}  // namespace mrv::cli
