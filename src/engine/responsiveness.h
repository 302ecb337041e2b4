#pragma once
// Responsiveness from the probes of fresh connections: round trips a minute, from the trimmed
// means of the connects, the TLS handshakes and the HTTP requests, with a confidence from how
// many probes finished and how steady their figure stayed.

#include <optional>
#include <string>
#include <vector>

#include "engine/engine_events.h"

namespace mrv {

// One probe's times in ms: the TCP connect, the TLS handshake (nothing over plain HTTP) and a
// GET of a tiny object on that connection.
struct ProbeTimes {
    double tcp_ms = 0.0;
    std::optional<double> tls_ms;
    double http_ms = 0.0;
};

// "low", "medium", "high": the confidence as machine formats and files spell it.
std::string confidence_name(Confidence confidence);
std::optional<Confidence> confidence_from_name(const std::string& name);

// Fewer finished probes than this give no figure.
inline constexpr int LEAST_RESPONSIVENESS_PROBES = 5;

// The mean of `values` without those above their `percentile`th percentile (nearest rank: of
// 20 values the largest goes, of 19 or fewer none); nothing for no values.
std::optional<double> trimmed_mean(std::vector<double> values, int percentile = 95);

// 60000 / the mean of the three trimmed means (two over plain HTTP); nothing for no probes or
// times of zero.
std::optional<double> round_trips_per_minute(const std::vector<ProbeTimes>& probes);

// High from 20 probes when the RPM of each quarter of them (in the order they finished) lies
// within 5 % (their standard deviation to their mean), medium from 10 within 15 %, else low.
Confidence responsiveness_confidence(const std::vector<ProbeTimes>& probes);

// The figure, rounded to a whole number, with its probe count and confidence; only the count
// below LEAST_RESPONSIVENESS_PROBES.
Responsiveness summarize_responsiveness(const std::vector<ProbeTimes>& probes);

}  // namespace mrv
