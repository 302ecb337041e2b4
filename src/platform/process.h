#pragma once
// Starting programs that outlive this process, and facts about the running process.

#include <filesystem>
#include <string>
#include <vector>

namespace mrv {

// The full path of the running executable; empty when the system cannot tell.
std::filesystem::path current_executable();
long long current_pid();

// Whether a started program shares this one's process group, or gets one of its own so that a
// console's Ctrl-C or Ctrl-Break meant for this one passes it by (on Linux every started program
// has a session of its own anyway).
enum class ProcessGroup { Shared, Own };

// Starts `program` with `args` (passed as they are, never through a shell) in its own session,
// detached from this process, inheriting no handles besides the standard streams, which are
// pointed at the null device. False with `error` set when the program could not be started.
bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string& error, ProcessGroup group = ProcessGroup::Shared);

// Opens `url` in the user's browser; failures are ignored.
void open_url(const std::string& url);

}  // namespace mrv
