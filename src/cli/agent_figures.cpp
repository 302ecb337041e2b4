/*
 * Builds the whole metrics page as one string from a snapshot of the figures. Each metric is
 * written as a header followed by its samples, with label values escaped and numbers formatted on
 * the way. Figures that do not exist yet, such as those of a last test or a budget, are left out
 * instead of shown as zero, while the counters are written from the start.
 */
#include "cli/agent_figures.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "util/version.h"

namespace mrv::cli {
namespace {

constexpr double MS_PER_SECOND = 1000.0;

// Fifteen digits give back the figures the site was sent (two decimals), and milliseconds
// turned to seconds without a tail of binary noise.
std::string number(double value) {
    // The longest result has a sign, 15 digits, a point and an exponent such as e-308: 22
    // characters and the closing zero, well within 32.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// A label value with the three characters the format escapes.
std::string label(const std::string& value) {
    // Works byte by byte, which is fine for UTF-8: the bytes of a longer character never equal a
    // backslash, a quote or a line break. The result includes the surrounding quotes, so callers
    // add only the label's name and the equals sign.
    std::string escaped;
    for (const char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return "\"" + escaped + "\"";
}

// Gathers the page in call order and checks nothing: call family() once for a name, then sample()
// for each of its values before the next family, as the format wants a metric's lines together.
class Exposition {
public:
    void family(const char* name, const char* type, const char* help) {
        text_ +=
            std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // `labels` is the ready text between the braces, its values already passed through label();
    // when it is empty the braces are left out too.
    void sample(const char* name, const std::string& labels, const std::string& value) {
        text_ += name + (labels.empty() ? "" : "{" + labels + "}") + " " + value + "\n";
    }
    // Moves the text out, so it can be called only on an object being given up, hence the
    // std::move at the end of metrics_text().
    std::string text() && { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

std::string metrics_text(const AgentFigures& figures) {
    Exposition out;
    out.family("miravel_agent_info", "gauge", "The agent's version.");
    out.sample("miravel_agent_info", "version=" + label(APP_VERSION), "1");
    // Before the first result the speed and latency metrics are absent, since a zero would read as
    // a measured value.
    if (const auto& last = figures.last) {
        const std::string server = "server=" + label(last->server);
        out.family("miravel_download_mbps", "gauge", "Download speed of the last test, Mbit/s.");
        out.sample("miravel_download_mbps", server, number(last->dl));
        out.family("miravel_upload_mbps", "gauge", "Upload speed of the last test, Mbit/s.");
        out.sample("miravel_upload_mbps", server, number(last->ul));
        out.family("miravel_ping_seconds", "gauge", "Idle round trip of the last test.");
        // Milliseconds become seconds here: a ping of 12.5 is written as 0.0125.
        out.sample("miravel_ping_seconds", server, number(last->ping / MS_PER_SECOND));
        out.family("miravel_jitter_seconds", "gauge", "Jitter of the last test.");
        out.sample("miravel_jitter_seconds", server, number(last->jitter / MS_PER_SECOND));
        out.family("miravel_loaded_latency_seconds", "gauge",
                   "Median round trip while the last test filled the line, by direction.");
        // A direction without a median gets no sample; if neither has one, the header stands
        // alone.
        for (const auto& [direction, loaded] :
             {std::pair{"download", last->loaded_download}, {"upload", last->loaded_upload}})
            if (loaded.median)
                out.sample("miravel_loaded_latency_seconds",
                           server + ",direction=" + label(direction),
                           number(*loaded.median / MS_PER_SECOND));
        out.family("miravel_last_result_timestamp_seconds", "gauge",
                   "When the last test ended, Unix time.");
        out.sample("miravel_last_result_timestamp_seconds", "", std::to_string(last->timestamp));
    }
    out.family("miravel_runs_total", "counter",
               "Measurements since the agent started, by outcome.");
    // All three outcomes are written even at 0, so each series exists before its first event and
    // an increase from 0 to 1 can be seen.
    for (const auto& [outcome, count] : {std::pair{"done", figures.runs_done},
                                         {"failed", figures.runs_failed},
                                         {"refused", figures.runs_refused}})
        out.sample("miravel_runs_total", "outcome=" + label(outcome), std::to_string(count));
    out.family("miravel_data_used_bytes_total", "counter",
               "Bytes the measurements moved since the agent started.");
    out.sample("miravel_data_used_bytes_total", "", std::to_string(figures.bytes_used));
    out.family("miravel_site_call_failures_total", "counter",
               "Calls to the site that failed since the agent started.");
    out.sample("miravel_site_call_failures_total", "", std::to_string(figures.failed_site_calls));
    // The month's use is shown only beside a budget, even if budget_used holds a value.
    if (figures.budget) {
        out.family("miravel_data_budget_bytes", "gauge", "The measurements' data budget a month.");
        out.sample("miravel_data_budget_bytes", "", std::to_string(*figures.budget));
        out.family("miravel_data_budget_used_bytes", "gauge",
                   "Bytes the measurements moved this month.");
        out.sample("miravel_data_budget_used_bytes", "", std::to_string(figures.budget_used));
    }
    return std::move(out).text();
}

}  // namespace mrv::cli
