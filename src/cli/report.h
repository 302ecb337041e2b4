#pragma once
// What the command line prints: the live progress line and the summary of a result.

#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "cli/output_format.h"
#include "engine/engine_observer.h"

namespace mrv::cli {

// The engine's reports as one line that rewrites itself on a terminal, and the failure to print
// when the run ends without a result. Reports come from the engine's threads.
class ProgressLine : public EngineObserver {
public:
    // `live`: whether `out` is a terminal; elsewhere nothing is drawn. Speeds are in `unit`.
    ProgressLine(std::ostream& out, bool live, SpeedUnit unit = SpeedUnit::Mbit)
        : out_(out), live_(live), unit_(unit) {}

    void on_status(std::uint64_t run, const std::string& text) override;
    void on_ping(std::uint64_t run, const PingResult& ping) override;
    void on_tick(std::uint64_t run, const Tick& tick) override;
    void on_phase_done(std::uint64_t run, const PhaseEnd& end) override;
    void on_failed(std::uint64_t run, const EngineFailure& failure) override;

    // Erases the line, before the summary or a message takes its place.
    void clear();
    // The text of the run's failure; empty when none was reported.
    std::string failure() const;
    // The kind of the run's failure; nothing when none was reported.
    std::optional<FailureCode> failure_code() const;

private:
    void show(const std::string& line);

    std::ostream& out_;
    const bool live_;
    const SpeedUnit unit_;
    mutable std::mutex mutex_;
    std::optional<EngineFailure> failure_;
};

// Prints "miravel-cli: <text>" on the standard error stream, `text` printable (see utf8.h);
// returns `status` for main to exit with.
int fail(const std::string& text, int status = 1);

// Latency under load for people: "48 мс (p90 55, +36 к пингу)", or "—" without figures.
std::string loaded_text(const LoadedLatency& loaded, double idle_ping);
// "850 RPM (средняя)"; "—" without a figure.
std::string responsiveness_text(const Responsiveness& responsiveness);

// A speed for people: "93.4 Мбит/с", or in megabytes a second "11.7 МБ/с".
std::string speed_text(double mbps, SpeedUnit unit);

// A few lines for people reading the result.
std::string summary(const ResultRecord& record, SpeedUnit unit = SpeedUnit::Mbit);
// Its last lines: the interface the run left through (when known) and the data it used.
std::string connection_summary(const ResultRecord& record);

}  // namespace mrv::cli
