#pragma once
// Why the one-shot command ended without a result, as a code that scripts can rely on: the names
// are a stable list (the README gives it), and a machine format prints the failure on stdout as
// {"schema": 1, "error": {"code": "...", "message": "..."}}.

#include <string>

#include "cli/output_format.h"
#include "engine/engine_events.h"

namespace mrv::cli {

enum class ErrorCode {
    BadArgument,        // an option or a value the command does not take
    BadEnvironment,     // no data folder, or an unusable MIRAVEL_SITE_URL
    NoServers,          // the site's catalogue lists no server
    SiteError,          // the catalogue could not be had from the site
    ServerUnreachable,  // the server (or every one searched) answered no probe
    TlsFailed,          // the server's certificate or TLS handshake was refused
    MeasuredNothing,    // the server answered but a phase moved next to nothing
    MeasurementFailed,  // the measurement broke off for another reason
    Interrupted,        // SIGINT or SIGTERM
};

// The code's name in the output: "bad_argument", "no_servers"…
const char* error_code_name(ErrorCode code);
ErrorCode error_code_of(FailureCode failure);

// The failure as one JSON line (without its line end).
std::string error_json_line(ErrorCode code, const std::string& message);

// Says the failure on stderr (as fail() does) and, for a machine format, as the JSON line on
// stdout; returns `status` for main to exit with.
int fail_run(OutputFormat format, ErrorCode code, const std::string& message, int status);

}  // namespace mrv::cli
