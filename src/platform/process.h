#pragma once
// Starting programs that outlive this process, and facts about the running process.

#include <filesystem>
#include <string>
#include <vector>

namespace mrv {

// The full path of the running executable; empty when the system cannot tell.
std::filesystem::path current_executable();
long long current_pid();

// Starts `program` with `args` (passed as they are, never through a shell) in its own session,
// detached from this process, inheriting no handles besides the standard streams, which are
// pointed at the null device. `windows_flags` are the process-creation flags on Windows and are
// ignored elsewhere. False with `error` set when the program could not be started.
bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string& error, unsigned long windows_flags = 0x00000008);

// Opens `url` in the user's browser; failures are ignored.
void open_url(const std::string& url);

}  // namespace mrv
