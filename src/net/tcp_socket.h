#pragma once
// Blocking TCP sockets with bounded connects and I/O time-outs. A socket can be shut down from
// another thread, which wakes whoever is blocked on it.

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace mrv {

// A failure of a test connection; `what()` describes it for the user.
class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    // Both directions, from any thread; the descriptor stays open until the last owner lets go,
    // so a worker still using it can never hit a reused descriptor number.
    void shutdown_both() noexcept;
    // Bytes written to the socket that the peer has not acknowledged yet.
    std::size_t unacknowledged_bytes() const noexcept;

private:
    int fd_;
};

// Resolves `host` and connects within `timeout`; gives up early once `abort` becomes true. The
// returned socket is blocking with `io_timeout` on every read and write.
std::shared_ptr<Socket> connect_tcp(const std::string& host, int port,
                                    std::chrono::duration<double> timeout,
                                    std::chrono::duration<double> io_timeout,
                                    const std::atomic<bool>* abort = nullptr);

}  // namespace mrv
