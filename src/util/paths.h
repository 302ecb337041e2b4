#pragma once
// Where the program keeps its files and finds the ones shipped beside it.

#include <filesystem>
#include <string>

namespace mrv {

// `path` after creating it and any missing parents; an existing folder is no error. Throws
// std::filesystem::filesystem_error when the folder cannot be created.
std::filesystem::path ensure_dir(const std::filesystem::path& path);

// The folder under which programs keep per-user data: $LOCALAPPDATA (Windows, and tests
// everywhere), else $XDG_CONFIG_HOME, else $HOME/.config, each only when it is an absolute path.
// Not created. Throws std::runtime_error with app_data_problem() when there is none.
std::filesystem::path app_data_base();
// Why there is no folder for per-user data, in Russian for the user; empty when there is one.
// The current folder is never taken instead: files would land wherever the program was started.
std::string app_data_problem();

// app_data_base() / app_folder, created if missing (throws like ensure_dir).
std::filesystem::path app_data_dir(const std::string& app_folder);

// The first existing file `name` beside the executable or in the folder above it; the path beside
// the executable when neither exists. Callers check existence before opening.
std::filesystem::path resource_path(const std::string& name);

// A path from UTF-8 text, also where the native narrow encoding is not UTF-8 (Windows).
std::filesystem::path utf8_path(const std::string& text);
// The UTF-8 text of a path.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace mrv
