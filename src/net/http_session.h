#pragma once
// The site client's HTTP transport on libcurl: one session that several threads share. Resolved
// names and TLS sessions are shared; connections stay with the pooled easy handle that opened
// them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef void CURL;

namespace mrv {

// What every request of the program to the site sets on its handle: HTTPS only (redirects
// included), verified TLS against the trust store that SSL_CERT_FILE / SSL_CERT_DIR point at (as
// for the engine), no signals, and the program's User-Agent.
void set_secure_defaults(CURL* easy);

struct HttpResponse {
    bool received = false;  // false: no response at all (see `error`)
    long status = 0;
    std::string body;
    std::string error;  // why nothing was received
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Bounds the connect and every wait for data, not the whole exchange.
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    // The request carries secrets (in its headers or its body): redirects are followed only
    // within the origin of `url` (scheme, host and port), and one to another origin ends the
    // request before anything is sent there.
    bool same_origin = false;
    // Bounds the whole exchange, however steadily a slow server keeps sending.
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
    // A longer reply ends the request: no answer of the site is near this size.
    std::size_t max_reply = 32 * 1024 * 1024;
    // Set from another thread (a signal's flag): the request ends within a tenth of a second.
    const std::atomic<bool>* stop = nullptr;
};

class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Thread-safe. Redirects are followed (HTTPS only, and within the origin where the request
    // asks so); TLS is always verified. Each pooled handle runs its transfers itself, waiting in
    // short steps, so that a stop, a close or the deadline ends one promptly.
    HttpResponse send(const HttpRequest& request);
    // Ends the requests under way within a tenth of a second and refuses new ones: the program
    // is quitting. Thread-safe.
    void close();

private:
    struct Shared;
    struct Handle;
    // Started by the first request, on its thread.
    Shared& shared();
    std::unique_ptr<Handle> take();
    void give_back(std::unique_ptr<Handle> handle);

    std::once_flag shared_started_;
    std::unique_ptr<Shared> shared_;
    std::atomic<bool> closed_{false};
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<Handle>> idle_;
};

}  // namespace mrv
