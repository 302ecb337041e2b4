#include "util/paths.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/executable_dir.h"

namespace fs = std::filesystem;

namespace mrv {
namespace {

// An environment variable as a path; nothing when unset or empty.
std::optional<fs::path> env_path(const char* name) {
#ifdef _WIN32
    // The narrow environment is in the ANSI code page; user names need not fit it.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide_name.c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return fs::path(value);
#else
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
#endif
}

}  // namespace

fs::path ensure_dir(const fs::path& path) {
    fs::create_directories(path);
    return path;
}

fs::path app_data_base() {
    if (auto local = env_path("LOCALAPPDATA")) return *local;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (auto xdg = env_path("XDG_CONFIG_HOME"); xdg && xdg->is_absolute()) return *xdg;
    auto home = env_path("HOME");
    if (!home) home = env_path("USERPROFILE");
    if (!home) {
        std::error_code ec;
        home = fs::current_path(ec);
    }
    return *home / ".config";
}

fs::path app_data_dir(const std::string& app_folder) {
    return ensure_dir(app_data_base() / utf8_path(app_folder));
}

fs::path resource_path(const std::string& name) {
    const fs::path exe_dir = executable_dir();
    const fs::path file = utf8_path(name);
    for (const fs::path& candidate : {exe_dir / file, exe_dir.parent_path() / file}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return exe_dir / file;
}

fs::path utf8_path(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace mrv
