// The reading side of the engine's HTTP connection: each input is everything a server sends on one
// connection, served from a loopback socket. Responses are read the way the engine reads them:
// the head, then the body, then the next response while the connection stays reusable.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "net/http_connection.h"
#include "net/socket_registry.h"
#include "net/tls_context.h"

namespace {

using mrv::fuzz::require;

// Socket buffers on loopback take this much without a reader, so the server never blocks.
constexpr std::size_t MAX_REPLY = 64 * 1024;
constexpr int RESPONSES_PER_CONNECTION = 3;

// A listening socket on a free loopback port that answers each connection with given bytes.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* any = reinterpret_cast<sockaddr*>(&address);
        require(listener_ >= 0 && ::bind(listener_, any, sizeof address) == 0 &&
                    ::listen(listener_, 16) == 0 && ::getsockname(listener_, any, &length) == 0,
                "a loopback listener");
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    }
    ~LoopbackServer() { ::close(listener_); }

    const std::string& url() const { return url_; }

    // Takes the connection made last, sends `reply` and closes, so that the reader meets its end.
    void answer(const std::uint8_t* reply, std::size_t size) const {
        const int fd = ::accept(listener_, nullptr, nullptr);
        require(fd >= 0, "the client's connection is accepted");
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = ::send(fd, reply + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

private:
    int listener_ = -1;
    std::string url_;
};

// Reads one response whole; the body in pieces of `piece` bytes. Returns the body's size.
std::size_t read_response(mrv::HttpConnection& connection, std::size_t piece) {
    connection.read_head();
    std::array<char, 4096> buffer;
    std::size_t body = 0;
    while (const std::size_t n = connection.read_body(buffer.data(), piece)) {
        require(n <= piece, "no more than asked for");
        body += n;
    }
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const LoopbackServer server;
    static const mrv::TlsContext tls;
    static const auto registry = std::make_shared<mrv::SocketRegistry>();
    if (size > MAX_REPLY) return 0;

    auto connection =
        mrv::HttpConnection::open(server.url(), tls, registry, std::chrono::seconds(5));
    require(connection != nullptr, "a connection to the loopback server");
    server.answer(data, size);
    // Bodies are read in pieces of different sizes, so that reads end anywhere in the framing.
    const std::size_t piece = 1 + size % 4096;
    std::size_t body = 0;
    try {
        for (int i = 0; i < RESPONSES_PER_CONNECTION && (i == 0 || connection->reusable()); ++i)
            body += read_response(*connection, piece);
    } catch (const mrv::NetError&) {
        // Whatever a server sends, the reader either reads it or says why not.
    }
    require(body <= size, "no body byte that the server did not send");
    return 0;
}
