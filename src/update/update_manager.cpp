/*
 * Asks the site for a newer release, downloads it and puts it in place of the running executable.
 * A check answers from the settings' cache or the service; a download streams into a ".part" file
 * while hashing it and takes its final name only after the size, digest and header checks; an
 * install swaps the executable directly and falls back to a script. Downloads share a counter and
 * a mutex, so the newest one wins, and a stop flag that curl's callbacks poll. Failures come back
 * as an empty result or false.
 */
#include "update/update_manager.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <span>
#include <stdexcept>
#include <system_error>

#include "net/curl_api.h"
#include "net/http_session.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "settings/settings.h"
#include "site/site_url.h"
#include "update/installer_script.h"
#include "util/ascii.h"
#include "util/clock.h"
#include "util/hex.h"
#include "util/json_text.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/percent_encoding.h"

namespace mrv {

namespace fs = std::filesystem;

namespace {

const char* const PLATFORM_NAME = HOST_OS == HostOs::Windows ? "windows" : "linux";

// One streamed download: every piece goes to the file and the digest as it arrives.
struct Transfer {
    std::ofstream* out = nullptr;
    EVP_MD_CTX* digest = nullptr;
    CURL* easy = nullptr;
    // The size the release announces, 0 when unknown; it stands in for the total when the server
    // sends no length.
    std::int64_t expected = 0;
    std::int64_t total = -1;  // known after the first piece
    std::int64_t received = 0;
    const UpdateManager::Progress* progress = nullptr;
    std::function<bool()> superseded;            // a newer download has started
    const std::atomic<bool>* stopped = nullptr;  // the manager's: the program is quitting
    std::string failure;                         // why the transfer was stopped from inside
};

constexpr const char* SUPERSEDED = "начато новое скачивание";
constexpr const char* STOPPED = "программа завершается";

// Also called while no data moves, so a stalled download notices a newer one too.
int check_superseded(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort the transfer. The reason is left in `failure`, because
    // curl itself would only report that a callback aborted. Quitting is tested first, so it is
    // the reason given when both apply.
    auto& t = *static_cast<Transfer*>(user);
    if (t.stopped->load()) {
        t.failure = STOPPED;
        return 1;
    }
    if (!t.superseded()) return 0;
    t.failure = SUPERSEDED;
    return 1;
}

// Curl treats any return value other than the size it passed as a write error and ends the
// transfer, which is how a full disk stops the download. An empty piece returns 0 and so counts as
// handled.
size_t write_piece(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n == 0) return 0;
    // The response headers are in by the time the first piece arrives, so the length can be asked
    // for here and not before the transfer.
    if (t.total < 0) {
        curl_off_t length = -1;
        curl_api().easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t.total = length > 0 ? static_cast<std::int64_t>(length) : t.expected;
    }
    t.out->write(data, static_cast<std::streamsize>(n));
    if (!*t.out) {
        t.failure = "не удалось записать файл";
        return 0;
    }
    EVP_DigestUpdate(t.digest, data, n);
    t.received += static_cast<std::int64_t>(n);
    if (t.progress && *t.progress) {
        try {
            (*t.progress)(t.received, t.total);
        } catch (...) {
            // The caller's display has no say over the download.
        }
    }
    return n;
}

// Finishes the digest, so it may be called only once, after the last byte has been added.
std::string hex_digest(EVP_MD_CTX* ctx) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    return hex_encode(std::span<const std::uint8_t>(md, len));
}

}  // namespace

// Reduces the suggested name, or the fallback, to plain characters and then makes sure of an
// extension on Windows. There "My App (2)" becomes "My-App-2-" and then "My-App-2-.exe".
std::string release_file_name(const Release& release, const std::string& channel, HostOs os) {
    const std::string fallback =
        "Miravel-" + channel + "-" + release.version + (os == HostOs::Windows ? ".exe" : "");
    const std::string raw = release.file_name.empty() ? fallback : release.file_name;

    auto reduce = [](const std::string& text) {
        std::string out;
        bool in_run = false;
        // Works on bytes, so each run of other characters, multi-byte UTF-8 included, becomes a
        // single "-": "a  b" gives "a-b".
        for (unsigned char c : text) {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            if (keep) {
                out += static_cast<char>(c);
                in_run = false;
            } else if (!in_run) {
                out += '-';
                in_run = true;
            }
        }
        // The cut comes before the extension is checked, so a long name that loses its ".exe" here
        // gets it back in finish(). The result is at most 124 characters long.
        return out.substr(0, 120);
    };
    auto finish = [os](std::string name) {
        if (os == HostOs::Windows && !ends_with_ascii_ci(name, ".exe") &&
            !ends_with_ascii_ci(name, ".msi") && !ends_with_ascii_ci(name, ".zip"))
            name += ".exe";
        return name;
    };
    std::string name = finish(reduce(raw));
    // A name of dots alone would be the folder itself or its parent.
    if (name.find_first_not_of('.') == std::string::npos) name = finish(reduce(fallback));
    if (name.find_first_not_of('.') == std::string::npos) name = "Miravel-update";
    return name;
}

std::int64_t expected_file_size(const Json& release) {
    if (!release.is_object()) return 0;
    const Json size = release.value("file_size", Json());
    if (size.is_number_integer()) return size.get<std::int64_t>();
    if (size.is_number()) {
        // Converting a size beyond the integers is undefined; such a size still fails the
        // download's size check.
        constexpr double LIMIT = 9223372036854775808.0;  // 2^63
        const double bytes = size.get<double>();
        // 2^63 is exact as a double while the largest 64-bit integer is not, so the limit is
        // compared as a double. The negated test also sends NaN this way. Within the range the
        // fraction is dropped: 1024.9 gives 1024.
        if (!(bytes < LIMIT)) return std::numeric_limits<std::int64_t>::max();
        if (bytes < -LIMIT) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(bytes);
    }
    if (size.is_string() && !size.get<std::string>().empty())
        return std::stoll(size.get<std::string>());
    return 0;
}

// A head shorter than the signature compares as unequal, so an empty or cut-off file is refused.
// An installer package has no "MZ" at its start and is accepted by its extension.
bool has_executable_header(const std::string& head, const std::string& file_name, HostOs os) {
    if (os == HostOs::Windows)
        return head.compare(0, 2, "MZ") == 0 || ends_with_ascii_ci(file_name, ".msi");
    // The literal is split because "E" is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    return head.size() >= 4 && head.compare(0, 4,
                                            std::string("\x7f"
                                                        "ELF",
                                                        4)) == 0;
}

bool direct_replacement_applies(const fs::path& executable, const fs::path& new_file, HostOs os) {
    const std::string exe = path_utf8(executable.filename());
    const std::string file = path_utf8(new_file.filename());
    if (os == HostOs::Windows)
        return ends_with_ascii_ci(exe, ".exe") && ends_with_ascii_ci(file, ".exe");
    return !exe.empty() && !ends_with_ascii_ci(file, ".zip") && !ends_with_ascii_ci(file, ".msi");
}

// Collects the first four runs of digits and skips everything between them; missing parts stay 0.
// "v1.10.2-beta3" gives {1, 10, 2, 3} and "1.2" gives {1, 2, 0, 0}. Only the first 32 characters
// are read.
std::array<long long, 4> version_tuple(const std::string& text) {
    const std::string head = (text.empty() ? std::string("0") : text).substr(0, 32);
    std::array<long long, 4> parts{0, 0, 0, 0};
    std::size_t found = 0;
    for (std::size_t i = 0; i < head.size() && found < 4;) {
        if (head[i] < '0' || head[i] > '9') {
            ++i;
            continue;
        }
        long long value = 0;
        // The cap is applied after each digit, so the next multiplication by ten stays far below
        // the 64-bit limit however long the run is.
        for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
            value = std::min<long long>(value * 10 + (head[i] - '0'), 1'000'000'000'000LL);
        parts[found++] = value;
    }
    return parts;
}

bool is_newer(const std::string& latest, const std::string& current) {
    // Arrays compare part by part from the left, so 1.10.0 is newer than 1.9.9 because 10 > 9, and
    // "1.2" is not newer than "1.2.0".
    return version_tuple(latest) > version_tuple(current);
}

void cleanup_old_executable(const fs::path& executable) {
    if (executable.empty()) return;
    std::error_code ec;
    fs::path old = executable;
    old += ".old";
    // Errors are dropped: usually there is no such file, and one that cannot be removed now can go
    // at a later call.
    fs::remove(old, ec);
}

void cleanup_old_executable() {
    cleanup_old_executable(current_executable());
}

// An empty `log` is replaced by the program's log here, so the other methods can call log_ without
// testing it.
UpdateManager::UpdateManager(std::shared_ptr<Config> config, std::string channel,
                             std::string version, Logger log, Environment env)
    : config_(std::move(config)),
      channel_(std::move(channel)),
      version_(std::move(version)),
      log_(log ? std::move(log) : Logger([](const std::string& text) {
          log_entry(LogCategory::Update, LogLevel::Info, text);
      })),
      env_(std::move(env)) {}

fs::path UpdateManager::executable() const {
    return env_.executable ? *env_.executable : current_executable();
}

long long UpdateManager::pid() const {
    return env_.pid ? *env_.pid : current_pid();
}

// Returns the service's whole reply, also when it announces no update; nothing is returned when
// the service could not be asked or refused.
std::optional<Json> UpdateManager::check(bool force) {
    const std::int64_t now = now_ts();
    if (!force) {
        try {
            const Settings settings(config_);
            const std::optional<std::int64_t> last = settings.last_update_check();
            const Json cache = settings.update_cache();
            // A cached reply counts for six hours and only for the channel it names, so switching
            // channels asks the service again.
            if (last && now - *last < CACHE_SECONDS && cache.is_object() &&
                cache.contains("channel") && cache["channel"] == Json(channel_))
                return cache;
        } catch (...) {
            // An unreadable cache only means asking the service.
        }
    }
    try {
        // An empty address means that no site could be settled on; the reason kept with it becomes
        // the log text.
        if (site().empty()) throw std::runtime_error(default_site_.resolved().error);
        HttpRequest request;
        request.url = site() + "/api_updates.php?action=check&channel=" + form_encode(channel_) +
                      "&version=" + form_encode(version_) + "&platform=" + PLATFORM_NAME;
        request.headers = {{"Accept", "application/json"}};
        request.timeout = std::chrono::seconds(12);
        const HttpResponse response = checks_.send(request);
        // No response at all is logged with its reason through the handler below, while a status
        // other than 200 ends the check without a log text.
        if (!response.received) throw std::runtime_error(response.error);
        if (response.status != 200) return std::nullopt;
        const Json reply = Json::parse(response.body);
        if (!reply.is_object() || !reply.contains("success") || reply["success"] != Json(true))
            return std::nullopt;
        // Only an accepted reply is stored, so a failed check does not hold back the next one for
        // six hours.
        Settings(config_).set_update_check(now, reply);
        if (reply.value("needs_update", Json(false)) == Json(true) && reply.contains("latest") &&
            reply["latest"].is_object() && !reply["latest"].empty())
            log_("Доступно обновление " + json_text(reply["latest"].value("version", Json())));
        return reply;
    } catch (const std::exception& e) {
        log_(std::string("Проверка обновлений: ") + e.what());
        return std::nullopt;
    }
}

std::optional<fs::path> UpdateManager::download(const Release& release, Progress progress) {
    // Without a digest the file could not be verified, so nothing is fetched.
    if (release.download_url.empty() || release.sha256.empty()) return std::nullopt;

    // The number is taken before the lock: raising the counter is what tells the download under
    // way to give up and release the mutex. If 1 is running and 2 starts, the counter no longer
    // equals 1, so the first one aborts at its next callback.
    const std::uint64_t mine = ++downloads_started_;
    const std::lock_guard one_at_a_time(download_mutex_);
    const auto superseded = [this, mine] { return downloads_started_.load() != mine; };
    fs::path part;
    try {
        // While this call waited for the lock, a still newer one may have started; then it gives
        // way before touching any file, and `part` is still empty for the handler.
        if (superseded()) throw std::runtime_error(SUPERSEDED);
        const fs::path folder = config_->dir() / "updates";
        ensure_private_dir(folder);
        const std::string name = release_file_name(release, channel_, HOST_OS);
        const fs::path target = folder / utf8_path(name);
        // Data goes to a ".part" name, so a file under the final name has passed every check
        // below.
        part = target;
        part += ".part";

        // No size at all means an unreadable one and ends the download, unlike 0, which means
        // unknown and only skips the size comparison.
        if (!release.file_size) throw std::runtime_error("размер файла не число");
        const std::int64_t expected = *release.file_size;
        const std::string expected_digest = to_lower_ascii(release.sha256);

        std::int64_t received = 0;
        {
            // An earlier partial file is emptied, not resumed, since the digest has to cover every
            // byte from the start. The stream lives in this block so that it is closed before the
            // file is read back and renamed, or removed by the handler: Windows may refuse both on
            // an open file.
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            if (!out) throw std::runtime_error("не удалось создать файл " + path_utf8(part));
            make_private(part);
            std::unique_ptr<CURL, decltype(CurlApi::easy_cleanup)> easy(curl_api().easy_init(),
                                                                        curl_api().easy_cleanup);
            std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                           &EVP_MD_CTX_free);
            if (!easy || !digest) throw std::runtime_error("out of memory");
            EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
            Transfer t;
            t.out = &out;
            t.digest = digest.get();
            t.easy = easy.get();
            t.expected = expected;
            t.progress = &progress;
            t.superseded = superseded;
            t.stopped = &stopped_;
            CURL* e = easy.get();
            // Code that will be run is fetched over verified TLS only, redirects included.
            set_secure_defaults(e);
            curl_api().easy_setopt(e, CURLOPT_URL, release.download_url.c_str());
            curl_api().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 10L);
            // Sixty seconds without a byte count as a stalled read.
            curl_api().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_api().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
            // Makes an HTTP error status fail the transfer, so that an error page is not saved as
            // the release.
            curl_api().easy_setopt(e, CURLOPT_FAILONERROR, 1L);
            curl_api().easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(PIECE));
            curl_api().easy_setopt(e, CURLOPT_WRITEFUNCTION, &write_piece);
            curl_api().easy_setopt(e, CURLOPT_WRITEDATA, &t);
            // Curl calls the transfer-info callback only with progress reporting switched on;
            // without this line neither stop() nor a newer download would interrupt a stalled
            // transfer.
            curl_api().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_api().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &check_superseded);
            curl_api().easy_setopt(e, CURLOPT_XFERINFODATA, &t);
            char error_buffer[CURL_ERROR_SIZE] = {0};
            curl_api().easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
            const CURLcode code = curl_api().easy_perform(e);
            if (code != CURLE_OK) {
                // The callbacks' own reason comes first, then curl's detailed message, and the
                // general text for the code only when the buffer stayed empty.
                if (!t.failure.empty()) throw std::runtime_error(t.failure);
                throw std::runtime_error(error_buffer[0] ? error_buffer
                                                         : curl_api().easy_strerror(code));
            }
            // The last bytes may still sit in the stream's buffer, so a full disk can show up only
            // at this flush.
            out.flush();
            if (!out) throw std::runtime_error("не удалось записать файл");
            out.close();
            received = t.received;
            if (expected != 0 && expected != received)
                throw std::runtime_error("Размер файла не совпал: " + std::to_string(received) +
                                         " / " + std::to_string(expected));
            if (hex_digest(digest.get()) != expected_digest)
                throw std::runtime_error("Контрольная сумма SHA-256 не совпала");
        }
        // A file shorter than four bytes shrinks `head` to what was really read, so the header
        // check does not see padding.
        std::string head(4, '\0');
        {
            std::ifstream in(part, std::ios::binary);
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        }
        if (!has_executable_header(head, name, HOST_OS))
            throw std::runtime_error("Файл не является исполняемым");
        // A newer download may have started during the checks; its caller expects that release, so
        // this one is dropped at the last moment.
        if (superseded()) throw std::runtime_error(SUPERSEDED);
        // Both names are in the same folder, so this is a plain rename that replaces a file of
        // that name from an earlier download.
        fs::rename(part, target);
        return target;
    } catch (const std::exception& e) {
        // The lock was taken outside the try block and is still held here, so the partial file is
        // gone before a waiting download can create its own.
        log_(std::string("Скачивание обновления: ") + e.what());
        if (!part.empty()) {
            std::error_code ec;
            fs::remove(part, ec);
        }
        return std::nullopt;
    }
}

// Tries the direct swap first and turns to the script when the swap does not apply or fails. After
// a direct swap the new program has already been started when this returns true, while this
// process still runs from the renamed file.
bool UpdateManager::install(const fs::path& new_file, const std::string& relaunch_args) {
    const fs::path exe = executable();
    std::error_code ec;
    if (new_file.empty() || !fs::exists(new_file, ec)) return false;
    // The path is handed to a script that may run in another working directory, so it must not be
    // relative.
    const fs::path source = fs::absolute(new_file, ec);

    if (!exe.empty() && direct_replacement_applies(exe, source, HOST_OS)) {
        fs::path old = exe;
        old += ".old";
        try {
            fs::remove(old, ec);
            // A running executable generally cannot be overwritten, but it can be renamed, which
            // frees its name for the new file. It stays as ".old" until cleanup_old_executable()
            // removes it.
            fs::rename(exe, old);
            fs::copy_file(source, exe, fs::copy_options::overwrite_existing);
            // The copy keeps the content; the program must also stay runnable and keep its
            // time stamp as the release had it.
            fs::permissions(exe, fs::status(old).permissions() | fs::perms::owner_exec,
                            fs::perm_options::replace);
            fs::last_write_time(exe, fs::last_write_time(source));
            fs::remove(source, ec);
            std::vector<std::string> args;
            // An empty text adds no argument, so the new program does not receive an empty one.
            if (!relaunch_args.empty()) args.push_back(relaunch_args);
            std::string error;
            if (!start_detached(exe, args, error)) throw std::runtime_error(error);
            return true;
        } catch (const std::exception& e) {
            log_(std::string(HOST_OS == HostOs::Windows
                                 ? "Прямая установка не удалась, используем PowerShell: "
                                 : "Прямая установка не удалась, используем сценарий: ") +
                 e.what());
            // Puts the old executable back when it was moved away but no new file took its place;
            // otherwise a failure of the script as well would leave no program under this name.
            if (!fs::exists(exe, ec) && fs::exists(old, ec)) fs::rename(old, exe, ec);
        }
    }
    return install_deferred(exe, source, relaunch_args);
}

// True means that the script was started, not that the update is done: the copy is made once this
// process has exited, and the script waits about 45 seconds for that.
bool UpdateManager::install_deferred(const fs::path& exe, const fs::path& source,
                                     const std::string& relaunch_args) {
    try {
        if (exe.empty()) throw std::runtime_error("путь программы неизвестен");
        const fs::path folder = env_.temp_dir ? *env_.temp_dir : fs::temp_directory_path();
        const long long process = pid();
        InstallerParams params;
        params.pid_to_wait = process;
        params.target = path_utf8(fs::absolute(exe));
        params.source = path_utf8(source);
        params.args = relaunch_args;
        std::string program;
        std::vector<std::string> args;
        std::string text;
        fs::path script;
        if (HOST_OS == HostOs::Windows) {
            // The process number in the name keeps two running copies of the program from using
            // the same script file.
            script = folder / ("mrv_update_" + std::to_string(process) + ".ps1");
            params.script_path = path_utf8(script);
            // Windows PowerShell takes a script without a byte-order mark to be in the system's
            // code page, which would garble paths with other than ASCII characters.
            text = "\xEF\xBB\xBF" + ps_installer(params);
            program = "powershell.exe";
            // Script files may be barred by the system's execution policy; this setting applies
            // only to the PowerShell process started here.
            args = {"-NoProfile", "-WindowStyle", "Hidden",         "-ExecutionPolicy",
                    "Bypass",     "-File",        path_utf8(script)};
        } else {
            script = folder / ("mrv_update_" + std::to_string(process) + ".sh");
            params.script_path = path_utf8(script);
            text = sh_installer(params);
            program = "/bin/sh";
            args = {path_utf8(script)};
        }
        {
            // The temporary folder is shared with other users: a file or link planted under
            // this name beforehand must not be written through, so the script is created anew.
            std::error_code ec;
            fs::remove(script, ec);
            std::FILE* out = open_private(script, true);
            if (!out) throw std::runtime_error("не удалось записать " + path_utf8(script));
            const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
            // fclose comes first in the test so that the file is closed even after a short write.
            // It also writes out buffered data, so its failure means an incomplete script, which
            // must not be run.
            if (std::fclose(out) != 0 || !written) {
                fs::remove(script, ec);
                throw std::runtime_error("не удалось записать " + path_utf8(script));
            }
        }
        std::string error;
        fs::path program_path = program;
#ifdef _WIN32
        // The full path starts the system's own PowerShell instead of the first one found by a
        // search; the bare name remains for when the variable is not set.
        if (const char* root = std::getenv("SystemRoot"); root && *root)
            program_path = utf8_path(std::string(root) +
                                     "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
#endif
        // The script deletes itself as its last step, so when it cannot be started it has to be
        // removed here.
        if (!start_detached(program_path, args, error, ProcessGroup::Own)) {
            std::error_code ec;
            fs::remove(script, ec);
            throw std::runtime_error(error);
        }
        return true;
    } catch (const std::exception& e) {
        log_(std::string("Установка обновления: ") + e.what());
        return false;
    }
}

// Takes no lock, so it does not wait behind a running download, which sees the flag at its next
// callback. The flag is never cleared: a later download on this manager is aborted as well.
void UpdateManager::stop() {
    stopped_.store(true);
    checks_.close();
}

}  // namespace mrv
