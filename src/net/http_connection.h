#pragma once
// A minimal HTTP/1.1 client connection over TCP or TLS for the test servers: explicit request
// lines and headers, bodies sent from the caller's memory and read into the caller's buffer.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/chunked_decoder.h"
#include "net/tcp_socket.h"

struct bio_st;
struct ssl_st;

namespace mrv {

class TlsContext;
class SocketRegistry;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct ResponseHead {
    int status = 0;
    bool http10 = false;  // an HTTP/1.0 server closes after each response unless it says otherwise
    Headers headers;      // names in lower case, in the order received
    std::optional<std::string> header(const std::string& lower_name) const;
};

class HttpConnection {
public:
    // Connects to `url`'s host and port (TLS for "https") with `timeout` for the connect and
    // every later read or write, and registers the socket in `registry` so that a cancel can
    // interrupt it. The connection is made on `route` (only addresses of its family are tried,
    // unless Any). Returns nothing when the address has no host; throws NetError on failure.
    static std::unique_ptr<HttpConnection> open(const std::string& url, const TlsContext& tls,
                                                std::shared_ptr<SocketRegistry> registry,
                                                std::chrono::duration<double> timeout,
                                                const std::atomic<bool>* abort = nullptr,
                                                const Route& route = {});
    // The same over a socket already connected to `url`'s host: registers it and, for "https",
    // makes the TLS handshake (the part of `open` after the connect, for callers that time the
    // two apart). Throws NetError on failure.
    static std::unique_ptr<HttpConnection> attach(std::shared_ptr<Socket> socket,
                                                  const std::string& url, const TlsContext& tls,
                                                  std::shared_ptr<SocketRegistry> registry);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Sends the request line and the headers: Host first, then "Accept-Encoding: identity" when
    // asked, then `headers` in order.
    void send_request(const std::string& method, const std::string& target, const Headers& headers,
                      bool accept_identity = false);
    // Hands all of `data` to the kernel. Over TLS the records of up to SEND_GATHER bytes of data
    // gather in a write buffer and leave together, not in one system call per 16 KiB record.
    // `on_sent`, when given, hears as it happens how many more bytes of `data` the kernel took.
    using SendProgress = std::function<void(std::size_t)>;
    void send(const char* data, std::size_t size, const SendProgress& on_sent = {});
    static constexpr std::size_t SEND_GATHER = 256 * 1024;
    const std::shared_ptr<Socket>& socket() const { return socket_; }

    // Reads the status line and headers, skipping interim 1xx responses.
    ResponseHead read_head(bool head_request = false);
    // Reads body bytes into `buffer` (up to `capacity`) and returns how many payload bytes
    // arrived; framing bytes of a chunked body are not counted. 0 means the body has ended.
    std::size_t read_body(char* buffer, std::size_t capacity);
    // Reads and drops up to `limit` payload bytes.
    void discard_body(std::size_t limit);
    // True when the last response has been read whole and the server keeps the connection open.
    bool reusable() const { return body_done_ && keep_alive_ && framing_ != Framing::Close; }

private:
    enum class Framing { None, Length, Chunked, Close };

    HttpConnection(std::shared_ptr<Socket> socket, std::shared_ptr<SocketRegistry> registry,
                   std::string host_header);
    void start_tls(const TlsContext& tls, const std::string& host);
    // What a flush of the write buffer has done so far for the data of one `send`.
    struct Flushing {
        std::size_t data = 0;      // the caller's bytes in the buffer
        std::size_t wire = 0;      // the bytes of the records that carry them
        std::size_t written = 0;   // record bytes the kernel has taken
        std::size_t reported = 0;  // the caller's bytes reported taken
        const SendProgress* on_sent = nullptr;
        void wrote(std::size_t bytes);
    };

    std::size_t send_some(const char* data, std::size_t size);
    void flush(std::size_t data, const SendProgress& on_sent);
    static long on_wire_write(bio_st* bio, int oper, const char* argp, std::size_t len, int argi,
                              long argl, int ret, std::size_t* processed);
    std::size_t read_some(char* buffer, std::size_t capacity);
    void pace_reads();
    void set_low_water(std::size_t bytes);
    std::size_t read_transport(char* buffer, std::size_t capacity);
    ResponseHead read_one_head();

    std::shared_ptr<Socket> socket_;
    std::shared_ptr<SocketRegistry> registry_;
    ssl_st* ssl_ = nullptr;
    Flushing flushing_;
    std::string host_header_;

    // Bytes read past the end of the headers, handed out before the next transport read.
    std::array<char, 4096> head_buffer_{};
    std::size_t pending_begin_ = 0;
    std::size_t pending_end_ = 0;

    Framing framing_ = Framing::None;
    std::uint64_t remaining_ = 0;
    ChunkedDecoder chunked_;
    bool body_done_ = true;
    bool keep_alive_ = false;
    std::size_t low_water_ = 1;  // the socket's receive low-water mark
    // Where the body stood when its pace was last taken.
    std::chrono::steady_clock::time_point paced_at_;
    std::uint64_t paced_remaining_ = 0;
};

}  // namespace mrv
