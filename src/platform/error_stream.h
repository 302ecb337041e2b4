#pragma once
// Whether the process has a standard error stream to write to: a Windows program of the window
// subsystem started without a console has none, and its log then lives in its file alone.

namespace mrv {

bool has_error_stream() noexcept;

}  // namespace mrv
