#include "engine/responsiveness.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace mrv {
namespace {

constexpr double MS_PER_MINUTE = 60000.0;
constexpr int QUARTERS = 4;

struct ConfidenceStep {
    Confidence confidence;
    int least_probes;
    double widest_spread;  // the quarters' standard deviation to their mean
};
constexpr ConfidenceStep CONFIDENCE_STEPS[] = {
    {Confidence::High, 20, 0.05},
    {Confidence::Medium, 10, 0.15},
};

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// The standard deviation of `values` to their mean; nothing when it cannot be told.
std::optional<double> relative_spread(const std::vector<double>& values) {
    const double average = mean(values);
    if (average <= 0.0) return std::nullopt;
    double squares = 0.0;
    for (const double value : values) squares += (value - average) * (value - average);
    return std::sqrt(squares / static_cast<double>(values.size())) / average;
}

constexpr std::pair<Confidence, const char*> CONFIDENCE_NAMES[] = {
    {Confidence::Low, "low"},
    {Confidence::Medium, "medium"},
    {Confidence::High, "high"},
};

}  // namespace

std::string confidence_name(Confidence confidence) {
    for (const auto& [value, name] : CONFIDENCE_NAMES)
        if (value == confidence) return name;
    return CONFIDENCE_NAMES[0].second;
}

std::optional<Confidence> confidence_from_name(const std::string& name) {
    for (const auto& [value, spelt] : CONFIDENCE_NAMES)
        if (name == spelt) return value;
    return std::nullopt;
}

std::optional<double> trimmed_mean(std::vector<double> values, int percentile) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    // In whole numbers: 0.95 * 20 in floating point is not quite 19.
    const std::size_t kept =
        std::max<std::size_t>(1, (values.size() * static_cast<std::size_t>(percentile) + 99) / 100);
    values.resize(std::min(kept, values.size()));
    return mean(values);
}

std::optional<double> round_trips_per_minute(const std::vector<ProbeTimes>& probes) {
    std::vector<double> tcp, tls, http;
    for (const ProbeTimes& probe : probes) {
        tcp.push_back(probe.tcp_ms);
        if (probe.tls_ms) tls.push_back(*probe.tls_ms);
        http.push_back(probe.http_ms);
    }
    std::vector<double> means;
    for (const auto* times : {&tcp, &tls, &http})
        if (const auto trimmed = trimmed_mean(*times)) means.push_back(*trimmed);
    if (means.empty()) return std::nullopt;
    const double round_trip = mean(means);
    if (round_trip <= 0.0) return std::nullopt;
    return MS_PER_MINUTE / round_trip;
}

Confidence responsiveness_confidence(const std::vector<ProbeTimes>& probes) {
    const auto count = static_cast<int>(probes.size());
    if (count < QUARTERS) return Confidence::Low;
    std::vector<double> quarter_rpm;
    for (int q = 0; q < QUARTERS; ++q) {
        const auto begin = probes.begin() + count * q / QUARTERS;
        const auto end = probes.begin() + count * (q + 1) / QUARTERS;
        const auto rpm = round_trips_per_minute({begin, end});
        if (!rpm) return Confidence::Low;
        quarter_rpm.push_back(*rpm);
    }
    const auto spread = relative_spread(quarter_rpm);
    if (!spread) return Confidence::Low;
    for (const ConfidenceStep& step : CONFIDENCE_STEPS)
        if (count >= step.least_probes && *spread <= step.widest_spread) return step.confidence;
    return Confidence::Low;
}

Responsiveness summarize_responsiveness(const std::vector<ProbeTimes>& probes) {
    Responsiveness summary;
    summary.probes = static_cast<int>(probes.size());
    if (summary.probes < LEAST_RESPONSIVENESS_PROBES) return summary;
    const auto rpm = round_trips_per_minute(probes);
    if (!rpm) return summary;
    summary.rpm = std::round(*rpm);
    summary.confidence = responsiveness_confidence(probes);
    return summary;
}

}  // namespace mrv
