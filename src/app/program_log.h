#pragma once
// The window's log: miravel.log in the data folder, the standard error stream where there is one,
// Qt's own messages and the settings store's notices among its entries.

#include <filesystem>

namespace mrv::app {

// Sends the program's log to `data_folder`/miravel.log from now on.
void start_program_log(const std::filesystem::path& data_folder);

}  // namespace mrv::app
