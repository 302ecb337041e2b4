#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "net/chunked_decoder.h"
#include "net/http_connection.h"
#include "net/socket_registry.h"
#include "net/tls_context.h"
#include "support/test_server.h"

namespace mrv {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t FILE_SIZE = 8 * 1024 * 1024;  // what the test server's download holds

// A listening socket on 127.0.0.1 and its port; a `receive_buffer` above 0 sets the accepted
// connections' receive buffer.
std::pair<int, int> loopback_listener(int receive_buffer = 0) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0)
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 16);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    return {listener, ntohs(addr.sin_port)};
}

TEST(ChunkedDecoder, CountsOnlyPayloadWhateverTheSplit) {
    const std::string body =
        "5\r\nhello\r\n1a;ext=1\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nX-Trailer: y\r\n\r\nNEXT";
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, body.size()}) {
        ChunkedDecoder decoder;
        std::size_t payload = 0, used = 0;
        for (std::size_t at = 0; at < body.size() && !decoder.done(); at += used) {
            payload += decoder.feed(body.data() + at, std::min(step, body.size() - at), &used);
            if (used == 0) break;
        }
        EXPECT_EQ(payload, 31u) << "step " << step;
        EXPECT_TRUE(decoder.done());
    }
}

TEST(ChunkedDecoder, RejectsBrokenFraming) {
    for (const std::string bad : {"zz\r\n", "5\r\nhelloXX", "\r\n", "5\rX"}) {
        ChunkedDecoder decoder;
        EXPECT_THROW(decoder.feed(bad.data(), bad.size()), NetError) << bad;
    }
}

// Every way a test server delimits a download body must count exactly the payload.
TEST(HttpConnection, CountsPayloadOfEveryBodyFraming) {
    auto& server = test::TestServer::instance();
    TlsContext tls;
    auto registry = std::make_shared<SocketRegistry>();
    std::vector<char> buffer(2 * 1024 * 1024);
    for (const std::string path : {"/garbage.php", "/chunked/garbage.php", "/close/garbage.php"}) {
        auto conn = HttpConnection::open(server.base() + path, tls, registry, 6s);
        ASSERT_TRUE(conn);
        EXPECT_EQ(registry->size(), 1u);
        conn->send_request("GET", path, {{"Connection", "keep-alive"}}, true);
        const ResponseHead head = conn->read_head();
        EXPECT_EQ(head.status, 200);
        std::size_t total = 0;
        while (const std::size_t n = conn->read_body(buffer.data(), buffer.size())) total += n;
        EXPECT_EQ(total, FILE_SIZE) << path;
        conn.reset();
        EXPECT_EQ(registry->size(), 0u);
    }
}

// Long bodies are read in batches, but never wait for a batch that is not coming: bodies one
// after another on a kept connection, long and short, each arrive whole and leave the connection
// ready for the next request. A read that waited for more would return only at its time-out,
// far below the server's keep-alive time.
TEST(HttpConnection, BodiesOnAKeptConnectionEndWithoutWaitingForMore) {
    auto& server = test::TestServer::instance();
    TlsContext tls;
    auto registry = std::make_shared<SocketRegistry>();
    std::vector<char> buffer(2 * 1024 * 1024);
    struct Body {
        const char* path;
        std::size_t size;
    };
    const std::vector<Body> bodies = {
        {"/garbage.php", FILE_SIZE}, {"/ping.php", 4}, {"/garbage.php", FILE_SIZE}};
    constexpr auto READ_TIMEOUT = 3s;
    auto conn = HttpConnection::open(server.base() + "/garbage.php", tls, registry, READ_TIMEOUT);
    ASSERT_TRUE(conn);
    for (const Body& body : bodies) {
        SCOPED_TRACE(body.path);
        const auto start = std::chrono::steady_clock::now();
        conn->send_request("GET", body.path, {{"Connection", "keep-alive"}}, true);
        ASSERT_EQ(conn->read_head().status, 200);
        std::size_t total = 0;
        while (const std::size_t n = conn->read_body(buffer.data(), buffer.size())) total += n;
        EXPECT_EQ(total, body.size);
        EXPECT_TRUE(conn->reusable());
        EXPECT_LT(std::chrono::steady_clock::now() - start, READ_TIMEOUT);
    }
}

// An upload counts what the kernel has taken, as it takes it: though TLS records gather before
// they leave, the reports of one send add up to exactly its size, whatever the size.
TEST(HttpConnection, SendReportsEveryByteItHandsOver) {
    auto& server = test::TestServer::instance();
    TlsContext tls;
    const std::size_t gather = HttpConnection::SEND_GATHER;
    const std::size_t sizes[] = {gather, gather, 1000, 1, gather - 7, 16 * 1024 + 1};
    std::size_t total = 0;
    for (std::size_t size : sizes) total += size;
    const std::vector<char> body(gather, 'x');

    auto conn = HttpConnection::open(server.base() + "/empty.php", tls,
                                     std::make_shared<SocketRegistry>(), 6s);
    conn->send_request("POST", "/empty.php",
                       {{"Content-Length", std::to_string(total)}, {"Connection", "close"}});
    for (std::size_t size : sizes) {
        std::size_t heard = 0;
        conn->send(body.data(), size, [&](std::size_t taken) { heard += taken; });
        EXPECT_EQ(heard, size);
    }
    EXPECT_EQ(conn->read_head().status, 200);
}

// A slow peer: the kernel takes a slice in parts as room frees up, and each part is reported when
// it is taken, not once the whole slice is in (a count held back that long reads high later).
TEST(HttpConnection, SendReportsPartsAsASlowPeerMakesRoom) {
    const int small = 16 * 1024;
    const auto [listener, port] = loopback_listener(small);
    std::size_t received = 0;
    std::thread peer([&] {
        const int fd = accept(listener, nullptr, nullptr);
        std::vector<char> chunk(8 * 1024);
        while (true) {
            const ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(1ms);
        }
        close(fd);
    });

    TlsContext tls;
    auto conn = HttpConnection::open("http://127.0.0.1:" + std::to_string(port), tls,
                                     std::make_shared<SocketRegistry>(), 6s);
    // Small buffers on both ends, as a slow link keeps them full.
    setsockopt(conn->socket()->fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::vector<char> slice(HttpConnection::SEND_GATHER, 'x');
    const int slices = 8;
    std::vector<std::size_t> reports;
    for (int i = 0; i < slices; ++i)
        conn->send(slice.data(), slice.size(), [&](std::size_t n) { reports.push_back(n); });
    conn.reset();
    peer.join();
    close(listener);

    std::size_t reported = 0;
    for (std::size_t n : reports) reported += n;
    EXPECT_EQ(reported, slices * slice.size());
    EXPECT_EQ(received, reported);
    EXPECT_GT(reports.size(), 2u * slices);
}

TEST(HttpConnection, RefusesAnUntrustedCertificateAndSaysWhy) {
    auto& server = test::TestServer::instance();
    TlsContext tls;
    try {
        HttpConnection::open(server.rogue_base() + "/garbage.php", tls,
                             std::make_shared<SocketRegistry>(), 6s);
        FAIL() << "an untrusted certificate was accepted";
    } catch (const NetError& error) {
        EXPECT_NE(std::string(error.what()).find("сертификат"), std::string::npos) << error.what();
    }
}

TEST(HttpConnection, ClosingTheRegistryWakesABlockedRead) {
    // A server that accepts connections and never answers.
    const auto [listener, port] = loopback_listener();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    TlsContext tls;
    auto registry = std::make_shared<SocketRegistry>();
    auto conn = HttpConnection::open(url, tls, registry, 6s);
    conn->send_request("GET", "/", {});
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        registry->close_all();
    });
    const auto start = std::chrono::steady_clock::now();
    // Woken by the shutdown, long before the 6 s read time-out.
    EXPECT_THROW(conn->read_head(), NetError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    canceller.join();
    close(listener);
}

}  // namespace
}  // namespace mrv
