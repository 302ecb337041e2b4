#pragma once
// The deferred installer: a script that waits for the running program to exit, copies the
// downloaded release over its executable, starts it again and deletes itself. Paths come from
// the file system and may hold any character, so every value is written as a quoted literal that
// the shell reads back byte for byte.

#include <string>

namespace mrv {

struct InstallerParams {
    long long pid_to_wait = 0;
    std::string target;       // the executable to replace (UTF-8)
    std::string source;       // the downloaded release (UTF-8)
    std::string args;         // one argument for the restarted program; empty: none
    std::string script_path;  // where the script itself is written (UTF-8)
};

// `text` as a POSIX sh single-quoted word: nothing inside it is expanded.
std::string sh_quote(const std::string& text);
// `text` as a PowerShell single-quoted literal. PowerShell also takes the typographic single
// quotes as quote marks, so those are doubled too.
std::string ps_quote(const std::string& text);

std::string sh_installer(const InstallerParams& params);
// Without the byte-order mark, which the writer puts in front.
std::string ps_installer(const InstallerParams& params);

}  // namespace mrv
