/*
 * Reports a run that ended without a result. An engine failure is first mapped to the command's
 * own wider set of codes; the code's name and the message then form a JSON line for machine
 * formats, while stderr gets the message in every format.
 */
#include "cli/run_error.h"

#include <iostream>

#include "cli/report.h"
#include "cli/run_output.h"
#include "util/json_text.h"
#include "util/utf8.h"

namespace mrv::cli {

// With no default in the switch, a compiler that checks enum switches can point out a code without
// a name. The return after it serves only values outside the enum.
const char* error_code_name(ErrorCode code) {
    switch (code) {
        case ErrorCode::BadArgument:
            return "bad_argument";
        case ErrorCode::BadEnvironment:
            return "bad_environment";
        case ErrorCode::NoServers:
            return "no_servers";
        case ErrorCode::SiteError:
            return "site_error";
        case ErrorCode::ServerUnreachable:
            return "server_unreachable";
        case ErrorCode::TlsFailed:
            return "tls_failed";
        case ErrorCode::MeasuredNothing:
            return "measured_nothing";
        case ErrorCode::MeasurementFailed:
            return "measurement_failed";
        case ErrorCode::Interrupted:
            return "interrupted";
    }
    return "measurement_failed";
}

// BadArgument, BadEnvironment and Interrupted have no engine failure behind them, so callers must
// pass those codes themselves.
ErrorCode error_code_of(FailureCode failure) {
    switch (failure) {
        case FailureCode::NoServers:
            return ErrorCode::NoServers;
        case FailureCode::SiteFailed:
            return ErrorCode::SiteError;
        case FailureCode::ServerSilent:
            return ErrorCode::ServerUnreachable;
        case FailureCode::TlsFailed:
            return ErrorCode::TlsFailed;
        case FailureCode::MeasuredNothing:
            return ErrorCode::MeasuredNothing;
        case FailureCode::Exception:
            return ErrorCode::MeasurementFailed;
    }
    return ErrorCode::MeasurementFailed;
}

std::string error_json_line(ErrorCode code, const std::string& message) {
    Json line = Json::object();
    line["schema"] = OUTPUT_SCHEMA;
    line["error"] = {{"code", error_code_name(code)}, {"message", printable_text(message)}};
    return json_output(line);
}

int fail_run(OutputFormat format, ErrorCode code, const std::string& message, int status) {
    // Human leaves stdout empty on failure. For the other formats stdout gets the JSON line first,
    // then stderr gets the same message as text.
    if (is_machine_format(format)) std::cout << error_json_line(code, message) << std::endl;
    return fail(message, status);
}

}  // namespace mrv::cli
