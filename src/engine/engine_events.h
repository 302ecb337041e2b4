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
    std::optional<double> min;     // ms
    std::optional<double> p99;     // ms
    bool operator==(const LoadedLatency&) const = default;
};

// How sure a responsiveness figure is, from its probe count and how steady it stayed.
enum class Confidence { Low, Medium, High };

// Responsiveness: round trips a minute that fresh connections to the server managed (TCP connect,
// TLS handshake, a tiny HTTP request), higher is better.
struct Responsiveness {
    int probes = 0;                        // probes that finished
    std::optional<double> rpm;             // nothing when too few probes finished
    std::optional<Confidence> confidence;  // given with `rpm`
    bool operator==(const Responsiveness&) const = default;
};

// What the kernel's TCP statistics of a phase's connections said, sampled every 250 ms.
struct TcpFigures {
    int samples = 0;                              // of all connections together
    std::optional<double> srtt_median_ms;         // the median of the smoothed round trips
    std::optional<double> min_rtt_ms;             // the least round trip any connection saw
    std::optional<double> retransmitted_percent;  // of the bytes sent (uploads only)
    bool operator==(const TcpFigures&) const = default;
};

struct PhaseEnd {
    Phase phase = Phase::Download;
    double mbps = 0.0;
    LoadedLatency loaded;
    Responsiveness responsiveness;
    TcpFigures tcp;
};

// The idle ping's probes; nothing known for a run kept by an older version.
struct PingSpread {
    int probes = 0;
    std::optional<double> min;     // ms, the quickest probe
    std::optional<double> median;  // ms, the mean of the middle two of an even count
    std::optional<double> max;     // ms, the slowest probe
    bool operator==(const PingSpread&) const = default;
};

struct PingResult {
    double ping = 0.0;    // ms
    double jitter = 0.0;  // ms
    PingSpread spread;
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
