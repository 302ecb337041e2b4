#include "util/paths.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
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

// An environment variable as a path when it is an absolute one.
std::optional<fs::path> absolute_env_path(const char* name) {
    auto path = env_path(name);
    if (path && path->is_absolute()) return path;
    return std::nullopt;
}

struct DataBase {
    fs::path folder;
    std::string problem;  // why there is none; empty when `folder` is it
};

DataBase find_app_data_base() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME; any relative value would put the files
    // under whatever folder the program was started in.
    if (auto local = absolute_env_path("LOCALAPPDATA")) return {*local, {}};
    if (auto xdg = absolute_env_path("XDG_CONFIG_HOME")) return {*xdg, {}};
    for (const char* name : {"HOME", "USERPROFILE"}) {
        if (auto home = absolute_env_path(name)) return {*home / ".config", {}};
    }
    const std::string advice =
        ": негде хранить настройки и результаты. Задайте HOME (или XDG_CONFIG_HOME) полным путём "
        "к своей папке";
    const auto home = env_path("HOME");
    if (!home) return {{}, "переменная окружения HOME не задана" + advice};
    return {{}, "HOME=«" + path_utf8(*home) + "» — не полный путь" + advice};
}

}  // namespace

fs::path ensure_dir(const fs::path& path) {
    fs::create_directories(path);
    return path;
}

fs::path app_data_base() {
    DataBase base = find_app_data_base();
    if (!base.problem.empty()) throw std::runtime_error(base.problem);
    return base.folder;
}

std::string app_data_problem() {
    return find_app_data_base().problem;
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
