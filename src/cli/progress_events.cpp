/*
 * Writes each engine report it handles as one JSON object on a line of its own. A handler starts
 * the object with event(), adds its fields and gives it to write(), which adds the schema,
 * serialises and prints. The handlers share only the stream, which the mutex guards, and they
 * leave the run number out of the output.
 */
#include "cli/progress_events.h"

#include "cli/run_output.h"
#include "site/result_record_json.h"
#include "util/json_text.h"

namespace mrv::cli {
namespace {

const char* phase_name(Phase phase) {
    return phase == Phase::Download ? "download" : "upload";
}

Json event(const char* name) {
    Json json = Json::object();
    json["event"] = name;
    return json;
}

}  // namespace

void ProgressEvents::on_ping(std::uint64_t, const PingResult& ping) {
    Json json = event("ping");
    json["ping_ms"] = ping.ping;
    json["jitter_ms"] = ping.jitter;
    write(std::move(json));
}

void ProgressEvents::on_phase(std::uint64_t, Phase phase) {
    Json json = event("phase");
    json["phase"] = phase_name(phase);
    write(std::move(json));
}

void ProgressEvents::on_tick(std::uint64_t, const Tick& tick) {
    Json json = event("tick");
    json["phase"] = phase_name(tick.phase);
    json["mbps"] = tick.mbps;
    json["elapsed_s"] = tick.elapsed;
    json["progress"] = tick.progress;
    json["bytes"] = tick.bytes;
    write(std::move(json));
}

void ProgressEvents::on_phase_done(std::uint64_t, const PhaseEnd& end) {
    Json json = event("phase_done");
    json["phase"] = phase_name(end.phase);
    json["mbps"] = end.mbps;
    json["loaded_latency"] = to_json(end.loaded);
    json["responsiveness"] = to_json(end.responsiveness);
    json["tcp"] = to_json(end.tcp);
    write(std::move(json));
}

void ProgressEvents::on_result(std::uint64_t, const ResultRecord& record) {
    Json json = event("result");
    // run_json puts a "schema" inside the record, and write() adds another to the enclosing event.
    json["record"] = run_json(record);
    write(std::move(json));
}

void ProgressEvents::write(Json event) {
    event["schema"] = OUTPUT_SCHEMA;
    // Serialised before the lock is taken, so other threads wait only for the printing.
    const std::string line = json_output(event);
    std::lock_guard lock(mutex_);
    // Text, line end and flush share one lock, so lines from two threads cannot mix, and a reader
    // on a pipe gets each event at once.
    out_ << line << '\n' << std::flush;
}

}  // namespace mrv::cli
