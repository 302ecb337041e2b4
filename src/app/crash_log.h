#pragma once
// The last-resort record of a crash: crash.log in the data folder.

#include <filesystem>
#include <string>

namespace mrv::app {

// Appends one entry to crash.log in `folder`, created if missing: the local time as
// "YYYY-MM-DD HH:MM:SS", a space, then `error_and_trace`, in UTF-8. Earlier entries stay. Any
// failure is ignored: nothing is left to report it to.
void append_crash_log(const std::filesystem::path& folder,
                      const std::string& error_and_trace) noexcept;

// From now on, an exception that nothing catches, in any thread, and any other call of
// std::terminate append the error and the call trace where it was thrown to crash.log in `folder`,
// then end the process with EXIT_FAILURE.
void log_crashes_to(const std::filesystem::path& folder);

}  // namespace mrv::app
