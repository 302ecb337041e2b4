#pragma once
// What the engine reports while it measures, as plain values.

#include <cstdint>
#include <optional>
#include <string>

namespace mrv {

enum class Phase { Download, Upload };

// A throughput phase's progress, about every 80 ms.
struct Tick {
    Phase phase = Phase::Download;
    double mbps = 0.0;        // the speed of the last moments
    double progress = 0.0;    // of the measured part (after the warm-up), 0..1
    double elapsed = 0.0;     // seconds since the phase began
    std::uint64_t bytes = 0;  // moved so far
};

// Round trips to the server while a phase filled the line.
struct LoadedLatency {
    int probes = 0;                // timed out ones included
    std::optional<double> median;  // ms; nothing when too few probes were taken
    std::optional<double> p90;     // ms
    bool operator==(const LoadedLatency&) const = default;
};

struct PhaseEnd {
    Phase phase = Phase::Download;
    double mbps = 0.0;
    LoadedLatency loaded;
};

struct PingResult {
    double ping = 0.0;    // ms
    double jitter = 0.0;  // ms
};

enum class FailureCode {
    NoServers,        // the catalogue listed no server to measure against
    SiteFailed,       // the catalogue could not be had: the site was out of reach or answered wrong
    ServerSilent,     // the chosen server (or every one searched) answered no probe
    TlsFailed,        // the server's TLS was refused (its certificate, the handshake)
    MeasuredNothing,  // a phase moved next to nothing: the server refused or broke off the data
    Exception,        // the measurement broke off (network, settings); the text says why
};

struct EngineFailure {
    FailureCode code = FailureCode::Exception;
    std::string text;  // shown to the user as it is
};

}  // namespace mrv
