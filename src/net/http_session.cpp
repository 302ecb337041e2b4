#include "net/http_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "net/curl_api.h"
#include "net/system_roots.h"
#include "util/format.h"
#include "util/version.h"

namespace mrv {
namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_api().slist_free_all(list); }
};

constexpr const char* CLOSED = "the program is quitting";
constexpr const char* STOPPED = "stopped";

// How long a transfer waits for its sockets before it looks at the stop flags again.
constexpr int POLL_STEP_MS = 100;

// The reply's body, up to its cap.
struct Collected {
    std::string* body = nullptr;
    std::size_t cap = 0;
    bool over = false;
};

size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* collected = static_cast<Collected*>(target);
    if (collected->body->size() + size * count > collected->cap) {
        collected->over = true;
        return 0;  // ends the transfer
    }
    collected->body->append(data, size * count);
    return size * count;
}

// Watches for silence: the time-out bounds each wait for data, so every byte that moves in either
// direction starts the clock again.
struct Watchdog {
    using Clock = std::chrono::steady_clock;
    Clock::duration limit;
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;
    bool fired = false;
};

int on_progress(void* data, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* dog = static_cast<Watchdog*>(data);
    const auto now = Watchdog::Clock::now();
    if (dlnow != dog->last_down || ulnow != dog->last_up) {
        dog->last_down = dlnow;
        dog->last_up = ulnow;
        dog->last_activity = now;
        return 0;
    }
    if (now - dog->last_activity > dog->limit) {
        dog->fired = true;
        return 1;
    }
    return 0;
}

// libcurl has loaded OpenSSL's default paths (or the files named by the environment) into a new
// context; the system's own roots join them where OpenSSL does not know them (Windows).
CURLcode add_roots(CURL* /*easy*/, void* ssl_ctx, void* /*user*/) {
    add_system_roots(static_cast<ssl_ctx_st*>(ssl_ctx));
    return CURLE_OK;
}

// "scheme://host:port" of an address, the port spelt out, the host in lower case; empty when the
// address does not parse.
std::string origin_of(const char* url) {
    CurlUrl parsed(curl_api().url());
    if (!parsed || url == nullptr ||
        curl_api().url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK)
        return {};
    std::string origin;
    for (const auto& [part, flags, separator] :
         {std::tuple{CURLUPART_SCHEME, 0u, "://"}, std::tuple{CURLUPART_HOST, 0u, ":"},
          std::tuple{CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT), ""}}) {
        const auto text = url_part(parsed.get(), part, flags);
        if (!text) return {};
        origin += *text;
        origin += separator;
    }
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

// Stops a request that a redirect would take to another origin, before it is sent there: libcurl
// drops Authorization on such a redirect, but not the other headers, nor the body of a 307.
struct OriginGuard {
    CURL* easy = nullptr;
    std::string origin;
    std::string refused;  // the origin the request was sent on to
};

int check_origin(void* data, char*, char*, int, int) {
    auto* guard = static_cast<OriginGuard*>(data);
    char* url = nullptr;
    curl_api().easy_getinfo(guard->easy, CURLINFO_EFFECTIVE_URL, &url);
    const std::string origin = origin_of(url);
    if (origin == guard->origin) return CURL_PREREQFUNC_OK;
    guard->refused = origin.empty() ? std::string("an unreadable address") : origin;
    return CURL_PREREQFUNC_ABORT;
}

}  // namespace

void set_secure_defaults(CURL* easy) {
    curl_api().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_api().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_api().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_api().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_api().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_api().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_api().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl ignores OpenSSL's environment; honour it so that one trust setting covers the
    // engine and this client alike.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_api().easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        curl_api().easy_setopt(easy, CURLOPT_CAPATH, dir);
    curl_api().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_roots);
    curl_api().easy_setopt(easy, CURLOPT_USERAGENT, USER_AGENT);
}

// The DNS cache and TLS sessions that all easy handles of one session share. Connections are not
// shared: libcurl's shared connection cache is not safe across threads, and every easy handle
// keeps its own connections alive between the calls it serves.
struct HttpSession::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        share = curl_api().share_init();
        curl_api().share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_api().share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_api().share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_api().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_api().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() { curl_api().share_cleanup(share); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<size_t>(data)].unlock();
    }
};

// An easy handle with a multi handle of its own: the multi keeps the handle's connections alive
// between the calls it serves, and lets a transfer be watched while it runs.
struct HttpSession::Handle {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    Handle() : easy(curl_api().easy_init()), multi(curl_api().multi_init()) {}
    ~Handle() {
        if (multi) curl_api().multi_cleanup(multi);
        if (easy) curl_api().easy_cleanup(easy);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Why a transfer was ended from outside it.
    enum class Ended { No, Stopped, Deadline };

    // Runs the transfer set up on `easy` until it is done or `keep_going` says no more; the
    // transfer's own result, and what ended it from outside.
    template <typename KeepGoing>
    std::pair<CURLcode, Ended> perform(KeepGoing keep_going) {
        if (curl_api().multi_add_handle(multi, easy) != CURLM_OK)
            return {CURLE_FAILED_INIT, Ended::No};
        CURLcode result = CURLE_OK;
        Ended ended = Ended::No;
        for (int running = 1; running != 0;) {
            if (curl_api().multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) break;
            ended = keep_going();
            if (ended != Ended::No) break;
            curl_api().multi_poll(multi, nullptr, 0, POLL_STEP_MS, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = curl_api().multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        curl_api().multi_remove_handle(multi, easy);
        if (ended != Ended::No) result = CURLE_ABORTED_BY_CALLBACK;
        return {result, ended};
    }
};

// libcurl and the shared caches start with the first request, not with the program.
HttpSession::HttpSession() = default;

HttpSession::~HttpSession() {
    // Easy handles go before the share handle they are attached to.
    idle_.clear();
    shared_.reset();
}

HttpSession::Shared& HttpSession::shared() {
    std::call_once(shared_started_, [this] { shared_ = std::make_unique<Shared>(); });
    return *shared_;
}

std::unique_ptr<HttpSession::Handle> HttpSession::take() {
    shared();  // libcurl is started before the first handle
    {
        std::lock_guard lock(pool_mutex_);
        if (!idle_.empty()) {
            auto handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    return std::make_unique<Handle>();
}

void HttpSession::give_back(std::unique_ptr<Handle> handle) {
    std::lock_guard lock(pool_mutex_);
    idle_.push_back(std::move(handle));
}

void HttpSession::close() {
    closed_.store(true);
}

HttpResponse HttpSession::send(const HttpRequest& request) {
    HttpResponse response;
    if (closed_) {
        response.error = CLOSED;
        return response;
    }
    try {
        curl_api();
    } catch (const std::runtime_error& e) {
        response.error = e.what();
        return response;
    }
    auto handle = take();
    CURL* easy = handle->easy;
    if (easy == nullptr || handle->multi == nullptr) {
        response.error = "libcurl could not start a transfer";
        return response;
    }
    curl_api().easy_reset(easy);

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* grown = curl_api().slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
    // A body of any size goes out at once; waiting for "100 Continue" only adds a round trip.
    add_header("Expect:");

    const std::chrono::milliseconds timeout = request.timeout > std::chrono::milliseconds::zero()
                                                  ? request.timeout
                                                  : HttpRequest{}.timeout;
    const long timeout_ms = static_cast<long>(timeout.count());
    Watchdog dog;
    dog.limit = timeout;
    Collected collected{&response.body, request.max_reply};
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_api().easy_setopt(easy, CURLOPT_SHARE, shared().share);
    curl_api().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    set_secure_defaults(easy);
    curl_api().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_api().easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_api().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_api().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_api().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_api().easy_setopt(easy, CURLOPT_XFERINFODATA, &dog);
    curl_api().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_api().easy_setopt(easy, CURLOPT_WRITEDATA, &collected);
    curl_api().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(request.max_reply));
    // A stopped request does not wait for a name lookup to finish.
    curl_api().easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_api().easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    OriginGuard guard{easy};
    if (request.same_origin) {
        guard.origin = origin_of(request.url.c_str());
        curl_api().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &check_origin);
        curl_api().easy_setopt(easy, CURLOPT_PREREQDATA, &guard);
    }

    if (request.method == "GET" && !request.body) {
        curl_api().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST")
            curl_api().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        else
            curl_api().easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl reads the body during the transfer: it must point into `request` itself.
        static const std::string no_body;
        const std::string* body = request.body ? &*request.body : &no_body;
        curl_api().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(body->size()));
        curl_api().easy_setopt(easy, CURLOPT_POSTFIELDS, body->c_str());
    }

    const auto deadline = std::chrono::steady_clock::now() + request.deadline;
    const auto [code, ended] = handle->perform([&] {
        if (closed_.load() || (request.stop != nullptr && request.stop->load()))
            return Handle::Ended::Stopped;
        if (std::chrono::steady_clock::now() >= deadline) return Handle::Ended::Deadline;
        return Handle::Ended::No;
    });
    if (code == CURLE_OK) {
        response.received = true;
        curl_api().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    } else if (!guard.refused.empty()) {
        response.error = "redirected to another origin (" + guard.refused + "), not followed";
    } else if (dog.fired) {
        response.error = "no data for " + format_seconds(timeout) + " s";
    } else if (ended == Handle::Ended::Stopped) {
        response.error = closed_.load() ? CLOSED : STOPPED;
    } else if (ended == Handle::Ended::Deadline) {
        response.error = "no whole reply within " + format_seconds(request.deadline) + " s";
    } else if (collected.over || code == CURLE_FILESIZE_EXCEEDED) {
        response.error =
            "the reply is longer than " + std::to_string(request.max_reply / (1024 * 1024)) + " MB";
    } else {
        response.error =
            error_buffer[0] ? std::string(error_buffer) : curl_api().easy_strerror(code);
        while (!response.error.empty() && response.error.back() == '\n') response.error.pop_back();
    }
    if (!response.received) response.body.clear();
    curl_api().easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_api().easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    give_back(std::move(handle));
    return response;
}

}  // namespace mrv
