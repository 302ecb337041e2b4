// The freedesktop autostart entry: $XDG_CONFIG_HOME/autostart/MiravelPC.desktop (or under
// ~/.config), which desktop sessions run at log-on.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/autostart.h"
#include "platform/process.h"

namespace mrv {
namespace {

namespace fs = std::filesystem;

constexpr const char* ENTRY_NAME = "MiravelPC.desktop";

std::optional<fs::path> autostart_dir() {
    // XDG base directories must be absolute; a relative value counts as unset.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    if (home && fs::path(home).is_absolute()) return fs::path(home) / ".config" / "autostart";
    return std::nullopt;
}

// The program as one quoted argument of an Exec line. Quoting protects the characters the
// launcher would read as syntax, "%" is doubled so that no field code is expanded, and
// backslashes are doubled once more because the whole value is an escaped string of the entry
// file. Nothing when the path holds a control character, which no entry line can carry.
std::optional<std::string> exec_argument(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

bool write_entry(const fs::path& file, const std::string& exec) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Written beside and renamed over, so that a session starting meanwhile never reads half.
    fs::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Miravel\n"
               "Comment=Проверка скорости интернет-соединения\n"
               "Exec="
            << exec
            << "\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        if (!out.flush()) {
            fs::remove(part, ec);
            return false;
        }
    }
    fs::rename(part, file, ec);
    if (!ec) return true;
    fs::remove(part, ec);
    return false;
}

}  // namespace

bool set_autostart(bool enable, const fs::path& executable) {
    const auto dir = autostart_dir();
    if (!dir) return false;
    const fs::path file = *dir / ENTRY_NAME;
    std::error_code ec;
    if (!enable) {
        fs::remove(file, ec);
        return !ec;
    }
    const fs::path program = executable.empty() ? current_executable() : executable;
    const auto argument = exec_argument(program.string());
    if (program.empty() || !argument) return false;
    return write_entry(file, *argument + " --minimized");
}

}  // namespace mrv
