#pragma once
// A test server on loopback that misbehaves on purpose, as test servers in the wild sometimes do:
// it answers every connection with the same script, whatever the request was.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace mrv::test {

struct HostileScript {
    enum class Start {
        Tls,             // a TLS handshake with the test CA's certificate for 127.0.0.1
        ResetAtConnect,  // the connection is reset before any handshake
        SilentAtConnect  // the connection is accepted and nothing more ever happens
    };
    enum class End {
        Close,   // an orderly close after the reply
        Reset,   // a reset after the reply
        Stall,   // the connection stays open and silent
        Repeat,  // `repeat` is sent after the reply until the client goes away
        Sip,     // the request's body is read a kilobyte every 100 ms, and nothing is answered
    };
    Start start = Start::Tls;
    // The certificate (a name of the test CA's folder): "server" for 127.0.0.1; "expired",
    // "wrong-host" (of the CA, still wrong) and "rogue" (self-signed) are refused by clients.
    std::string certificate = "server";
    std::string reply;  // sent once the request's head has arrived (not waiting for a body)
    std::chrono::milliseconds pace{0};  // a pause after every byte of `reply`; 0 sends it at once
    End end = End::Close;
    std::string repeat;
};

class HostileServer {
public:
    explicit HostileServer(HostileScript script);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string base() const;
    int port() const { return port_; }
    // Connections accepted so far.
    int connections();

private:
    void accept_loop();
    void serve(int fd);

    struct TlsDeleter {
        void operator()(ssl_ctx_st* ctx) const;
    };

    const HostileScript script_;
    std::unique_ptr<ssl_ctx_st, TlsDeleter> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<int> open_;  // connections being served, shut down when the server stops
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// Descriptors and threads of this process, to see that nothing is left behind.
int open_descriptors();
int running_threads();

}  // namespace mrv::test
