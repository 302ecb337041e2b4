#pragma once
// Starting the program, hidden in the tray, when the user logs on.

#include <filesystem>

namespace mrv {

// Writes (`enable`) or removes the user's log-on entry that runs `executable` (the running
// program when empty) with --minimized. Removing an entry that is not there succeeds. False when
// the entry could not be written or removed; the caller has stored the user's choice already.
bool set_autostart(bool enable, const std::filesystem::path& executable = {});

}  // namespace mrv
