#pragma once
// Finding, fetching and installing new releases of the program: asks the site's update service,
// downloads a release into the data folder's `updates` folder with size, SHA-256 and
// executable-header checks, and replaces the running executable either at once or through a
// script that waits for the program to exit. Reports are return values and log texts; nothing
// is shown and nothing is thrown.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/http_session.h"
#include "settings/config.h"
#include "site/site_url.h"
#include "update/release.h"
#include "util/version.h"

namespace mrv {

// The rules that differ between the systems the program runs on.
enum class HostOs { Linux, Windows };
#ifdef _WIN32
inline constexpr HostOs HOST_OS = HostOs::Windows;
#else
inline constexpr HostOs HOST_OS = HostOs::Linux;
#endif

// The name a release is stored under in the `updates` folder: its `file_name`, or a name made of
// the channel and the release's version, reduced to letters, digits, ".", "_" and "-". It is
// always one plain name inside that folder, never "." or "..".
std::string release_file_name(const Release& release, const std::string& channel, HostOs os);
// The release's `file_size` in bytes; 0 (unknown) when absent or an empty text. Sizes beyond the
// 64-bit integers become the nearest one. Throws std::invalid_argument or std::out_of_range for a
// text that is not a number.
std::int64_t expected_file_size(const Json& release);
// Whether a downloaded file starting with `head` may be kept: an executable of the system (or,
// on Windows, an installer package).
bool has_executable_header(const std::string& head, const std::string& file_name, HostOs os);
// Whether the running executable can be swapped for the download at once: on Windows both must
// be ".exe" files; on Linux the download must be a program, not an archive or installer.
bool direct_replacement_applies(const std::filesystem::path& executable,
                                const std::filesystem::path& new_file, HostOs os);

std::array<long long, 4> version_tuple(const std::string& text);
bool is_newer(const std::string& latest, const std::string& current);

// Removes the executable the last direct replacement left behind ("<exe>.old").
void cleanup_old_executable();
void cleanup_old_executable(const std::filesystem::path& executable);

class UpdateManager {
public:
    using Logger = std::function<void(const std::string&)>;
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    static constexpr std::int64_t CACHE_SECONDS = 6 * 60 * 60;
    static constexpr std::size_t PIECE = 512 * 1024;

    // Where the manager acts; tests point these at throw-away folders and processes.
    struct Environment {
        std::optional<std::string> site;                  // default: site_url()
        std::optional<std::filesystem::path> executable;  // default: the running executable
        std::optional<std::filesystem::path> temp_dir;    // default: the system's
        std::optional<long long> pid;                     // the process the script waits for
    };

    // `log` takes what the manager has to report (a newer release, a failed step); by default the
    // program's log does.
    UpdateManager(std::shared_ptr<Config> config, std::string channel,
                  std::string version = APP_VERSION, Logger log = {}, Environment env = {});

    std::optional<Json> check(bool force = false);
    // One download at a time: a new one stops the one under way and waits for it to clean up,
    // so that two downloads never write the same file.
    std::optional<std::filesystem::path> download(const Release& release, Progress progress = {});
    bool install(const std::filesystem::path& new_file, const std::string& relaunch_args = "");
    // Ends a check or download under way within about a second and refuses new ones: the program
    // is quitting.
    void stop();

    // Checked by the first call that needs it. Thread-safe.
    const std::string& site() const {
        return env_.site ? *env_.site : default_site_.resolved().base;
    }

private:
    std::filesystem::path executable() const;
    long long pid() const;
    bool install_deferred(const std::filesystem::path& exe, const std::filesystem::path& source,
                          const std::string& relaunch_args);

    std::shared_ptr<Config> config_;
    std::string channel_;
    std::string version_;
    Logger log_;
    Environment env_;
    SiteAddress default_site_;
    std::mutex download_mutex_;
    std::atomic<std::uint64_t> downloads_started_{0};
    std::atomic<bool> stopped_{false};
    HttpSession checks_;
};

}  // namespace mrv
