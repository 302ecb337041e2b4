/*
 * Plays one HostileScript to every client that connects on a loopback port. The constructor binds
 * the port, loads the certificate and starts the acceptor thread, which gives each accepted
 * connection a thread of its own running serve(). That thread follows the script's start, reply
 * and end, then closes its descriptor. The threads share `stopping_`, which their loops check, and
 * the lists of open descriptors and threads, which `mutex_` guards. The destructor stops and joins
 * them all.
 */
#include "support/hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "support/test_server.h"

namespace mrv::test {
namespace {

using namespace std::chrono_literals;

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// The server side's TLS context with one certificate of the test CA's folder.
std::unique_ptr<SSL_CTX, SslDeleter> server_context(const std::string& certificate) {
    std::unique_ptr<SSL_CTX, SslDeleter> ctx(SSL_CTX_new(TLS_server_method()));
    const std::string stem = TestServer::instance().certs_dir() + "/" + certificate;
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx.get(), (stem + ".pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), (stem + ".key").c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the hostile server has no certificate " + certificate);
    return ctx;
}

// Sends nothing yet: a linger time of zero makes the later close(fd) in serve() drop the
// connection with a RST instead of the usual FIN.
void reset(int fd) {
    const linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

// Reads until the end of a request head (or the client goes away).
bool read_request_head(SSL* ssl) {
    std::string seen;
    char chunk[1024];
    // The whole text is searched after each read, since the blank line can be split between two of
    // them. A head that grows past 64 KiB without one counts as failed.
    while (seen.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        seen.append(chunk, static_cast<std::size_t>(n));
        if (seen.size() > 64 * 1024) return false;
    }
    return true;
}

// Returns false once the client is gone or, when paced, the server is stopping. With a pace each
// byte is a write of its own, so 50 bytes at 20 ms take about a second.
bool send_all(SSL* ssl, const std::string& bytes, std::chrono::milliseconds pace,
              const std::atomic<bool>& stopping) {
    // Empty text counts as sent without calling SSL_write, whose result for zero bytes is
    // undefined.
    if (pace == 0ms)
        return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    for (const char byte : bytes) {
        if (stopping || SSL_write(ssl, &byte, 1) <= 0) return false;
        std::this_thread::sleep_for(pace);
    }
    return true;
}

}  // namespace

HostileServer::HostileServer(HostileScript script) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in `addr` is still 0, so the system picks a free one and getsockname reads it back.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("the hostile server cannot listen");
    port_ = ntohs(addr.sin_port);
    tls_.reset(server_context(script_.certificate).release());
    // A client that has gone away must cost a failed write, not the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // Started last, because the thread uses the listener, the script and the TLS context at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. `stopping_` is set before the shutdown that wakes accept4, so the acceptor
// sees it and returns. Once it is joined, no connection can be added. The lock is released before
// the connection threads are joined, because each needs it to finish.
HostileServer::~HostileServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    {
        std::lock_guard lock(mutex_);
        // Only shut down, which wakes a thread blocked in a read or write; the descriptor is still
        // closed by its own thread.
        for (const int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (auto& connection : connections_) connection.join();
}

void HostileServer::TlsDeleter::operator()(ssl_ctx_st* ctx) const {
    SSL_CTX_free(ctx);
}

std::string HostileServer::base() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

// Threads that have finished stay in the list until the destructor, so this count never falls.
int HostileServer::connections() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
}

void HostileServer::accept_loop() {
    while (!stopping_) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        open_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HostileServer::serve(int fd) {
    switch (script_.start) {
        case HostileScript::Start::ResetAtConnect:
            reset(fd);
            break;
        case HostileScript::Start::SilentAtConnect: {
            // What the client sends is read and never answered, until it goes away.
            pollfd watch{fd, POLLIN, 0};
            char ignored[1024];
            while (!stopping_) {
                if (poll(&watch, 1, 100) > 0 && read(fd, ignored, sizeof ignored) <= 0) break;
            }
            break;
        }
        case HostileScript::Start::Tls: {
            const std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(tls_.get()));
            SSL_set_fd(ssl.get(), fd);
            if (SSL_accept(ssl.get()) != 1 || !read_request_head(ssl.get()) ||
                !send_all(ssl.get(), script_.reply, script_.pace, stopping_))
                break;
            if (script_.end == HostileScript::End::Reset) {
                reset(fd);
            } else if (script_.end == HostileScript::End::Stall) {
                // The 100 ms time-out lets the loop notice `stopping_`. Incoming bytes are drained
                // unanswered, or poll would return at once each time.
                pollfd watch{fd, POLLIN, 0};
                while (!stopping_ && poll(&watch, 1, 100) >= 0 &&
                       (watch.revents & (POLLHUP | POLLERR)) == 0) {
                    char drain[4096];
                    if ((watch.revents & POLLIN) != 0 && recv(fd, drain, sizeof drain, 0) <= 0)
                        break;
                }
            } else if (script_.end == HostileScript::End::Sip) {
                // At most 1024 bytes per 100 ms, about 10 kB/s, so a large upload soon fills the
                // socket buffers and stalls the client.
                char sip[1024];
                while (!stopping_ && SSL_read(ssl.get(), sip, sizeof sip) > 0)
                    std::this_thread::sleep_for(100ms);
            } else if (script_.end == HostileScript::End::Repeat) {
                while (!stopping_ && send_all(ssl.get(), script_.repeat, 0ms, stopping_)) {
                }
            } else {
                SSL_shutdown(ssl.get());
            }
            break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Removed before close(): the system may reuse the number at once, and the destructor
        // would then shut down a stranger's descriptor.
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    }
    close(fd);
}

// The count includes the descriptor that reads the folder itself, so compare two calls rather than
// expect an exact number.
int open_descriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

int running_threads() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

}  // namespace mrv::test
