#include "net/http_connection.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/socket_registry.h"
#include "net/socket_system.h"
#include "net/tls_context.h"
#include "net/url.h"
#include "util/ascii.h"

namespace mrv {
namespace {

constexpr std::size_t MAX_HEAD = 64 * 1024;
// A TLS record adds at most this much to the data it carries.
constexpr std::size_t RECORD_OVERHEAD = 256;
constexpr std::size_t RECORD_DATA = 16 * 1024;
// A long body is read in batches of what arrives in BATCH_TIME, up to MOST_BATCH: bytes that wait
// in the socket for their batch are counted that much later.
constexpr std::chrono::milliseconds BATCH_TIME{10};
constexpr std::size_t MOST_BATCH = 256 * 1024;
// The body's pace is taken again after this much of it.
constexpr std::uint64_t PACE_SAMPLE = 256 * 1024;
// What one read from the socket takes at most, over TLS.
constexpr std::size_t READ_GATHER = 128 * 1024;
// At most this much of a body can wait above the socket (the read buffer, the record OpenSSL is
// reading, the bytes read past the head); the socket still gets the rest.
constexpr std::size_t READ_AHEAD = READ_GATHER + 64 * 1024;

[[noreturn]] void throw_io(int err) {
    if (os_socket::would_block(err)) throw NetError("время ожидания ответа истекло");
    throw NetError("соединение прервано: " + os_socket::error_text(err));
}

[[noreturn]] void throw_timeout() {
    throw NetError("время ожидания ответа истекло");
}

std::string tls_error_text() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "соединение прервано";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string host_header_for(const HostPort& hp) {
    std::string host = hp.host.find(':') != std::string::npos ? "[" + hp.host + "]" : hp.host;
    const int default_port = hp.scheme == "https" ? 443 : 80;
    if (hp.port != default_port) host += ":" + std::to_string(hp.port);
    return host;
}

std::string_view trim_view(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

ResponseHead parse_head(std::string_view text) {
    ResponseHead head;
    const auto line_end = text.find("\r\n");
    const std::string_view status_line = text.substr(0, line_end);
    if (status_line.rfind("HTTP/", 0) != 0) throw NetError("сервер ответил не по протоколу HTTP");
    const auto space = status_line.find(' ');
    if (space == std::string_view::npos) throw NetError("сервер ответил не по протоколу HTTP");
    head.http10 = status_line.substr(0, space) == "HTTP/1.0";
    const auto code = status_line.substr(space + 1, 3);
    if (std::from_chars(code.data(), code.data() + code.size(), head.status).ec != std::errc() ||
        head.status < 100 || head.status > 999)
        throw NetError("сервер ответил не по протоколу HTTP");
    std::size_t pos = line_end == std::string_view::npos ? text.size() : line_end + 2;
    while (pos < text.size()) {
        auto end = text.find("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 2;
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos) continue;
        head.headers.emplace_back(to_lower_ascii(std::string(trim_view(line.substr(0, colon)))),
                                  std::string(trim_view(line.substr(colon + 1))));
    }
    return head;
}

}  // namespace

std::optional<std::string> ResponseHead::header(const std::string& lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return std::nullopt;
}

std::unique_ptr<HttpConnection> HttpConnection::open(const std::string& url, const TlsContext& tls,
                                                     std::shared_ptr<SocketRegistry> registry,
                                                     std::chrono::duration<double> timeout,
                                                     const std::atomic<bool>* abort,
                                                     const Route& route) {
    const HostPort hp = host_port(url);
    if (hp.host.empty()) return nullptr;
    return attach(connect_tcp(hp.host, hp.port, timeout, timeout, abort, route), url, tls,
                  std::move(registry));
}

std::unique_ptr<HttpConnection> HttpConnection::attach(std::shared_ptr<Socket> socket,
                                                       const std::string& url,
                                                       const TlsContext& tls,
                                                       std::shared_ptr<SocketRegistry> registry) {
    const HostPort hp = host_port(url);
    // Registered before the TLS handshake, so that a cancel also cuts a slow handshake short.
    registry->add(socket);
    std::unique_ptr<HttpConnection> conn(
        new HttpConnection(std::move(socket), std::move(registry), host_header_for(hp)));
    if (hp.scheme == "https") conn->start_tls(tls, hp.host);
    return conn;
}

HttpConnection::HttpConnection(std::shared_ptr<Socket> socket,
                               std::shared_ptr<SocketRegistry> registry, std::string host_header)
    : socket_(std::move(socket)),
      registry_(std::move(registry)),
      host_header_(std::move(host_header)) {}

HttpConnection::~HttpConnection() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    registry_->remove(socket_);
}

void HttpConnection::start_tls(const TlsContext& tls, const std::string& host) {
    ssl_ = tls.new_session(host);
    // Both ways pass a buffer. Writes gather SEND_GATHER bytes of data in records, which `send`
    // flushes when it returns. Reads take what the socket has, up to READ_GATHER, in one call and
    // hand OpenSSL each record from there in one copy; OpenSSL's own read-ahead moved the unread
    // rest of its buffer to the front before every record instead, one and a half copies a byte.
    BIO* wire = BIO_new_socket(socket_->fd(), BIO_NOCLOSE);
    BIO* gather = BIO_new(BIO_f_buffer());
    if (wire == nullptr || gather == nullptr ||
        BIO_set_write_buffer_size(gather,
                                  SEND_GATHER + SEND_GATHER / RECORD_DATA * RECORD_OVERHEAD) != 1 ||
        BIO_set_read_buffer_size(gather, READ_GATHER) != 1) {
        BIO_free(wire);
        BIO_free(gather);
        throw NetError("ошибка TLS: " + tls_error_text(), NetFailure::Tls);
    }
    BIO_set_callback_ex(wire, &HttpConnection::on_wire_write);
    BIO_set_callback_arg(wire, reinterpret_cast<char*>(&flushing_));
    BIO_push(gather, wire);
    SSL_set_bio(ssl_, gather, gather);
    ERR_clear_error();
    if (SSL_connect(ssl_) == 1) return;
    const long verify = SSL_get_verify_result(ssl_);
    if (verify != X509_V_OK) {
        ERR_clear_error();
        throw NetError(std::string("сертификат сервера не прошёл проверку: ") +
                           X509_verify_cert_error_string(verify),
                       NetFailure::Tls);
    }
    const int socket_error = os_socket::last_error();
    const std::string text = tls_error_text();
    if (os_socket::would_block(socket_error)) throw NetError("время ожидания TLS истекло");
    throw NetError("ошибка TLS: " + text, NetFailure::Tls);
}

// Hands over what fits without waiting and says how much: over TLS all of it, as records into the
// write buffer; over plain TCP what the kernel takes at once (0 when it takes nothing).
std::size_t HttpConnection::send_some(const char* data, std::size_t size) {
    if (ssl_ != nullptr) {
        std::size_t sent = 0;
        ERR_clear_error();
        if (SSL_write_ex(ssl_, data, size, &sent) == 1) return sent;
        const int err = SSL_get_error(ssl_, 0);
        if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) throw_timeout();
        if (err == SSL_ERROR_SYSCALL && os_socket::last_error() != 0)
            throw_io(os_socket::last_error());
        throw NetError("ошибка TLS: " + tls_error_text(), NetFailure::Tls);
    }
    const long n = os_socket::send_nowait(socket_->fd(), data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (os_socket::would_block(os_socket::last_error())) return 0;
    throw_io(os_socket::last_error());
}

// Writes never block for a whole slice: the kernel takes what it can, and each part it took is
// reported at once. (A blocking write of a large slice would hold back the count of what had
// long since left.)
void HttpConnection::send(const char* data, std::size_t size, const SendProgress& on_sent) {
    while (size > 0) {
        const std::size_t slice = std::min(size, SEND_GATHER);
        if (ssl_ != nullptr) {
            for (std::size_t put = 0; put < slice;) put += send_some(data + put, slice - put);
            flush(slice, on_sent);
        } else {
            for (std::size_t put = 0; put < slice;) {
                const std::size_t n = send_some(data + put, slice - put);
                if (n == 0 && !socket_->wait_writable()) throw_timeout();
                if (n > 0 && on_sent) on_sent(n);
                put += n;
            }
        }
        data += slice;
        size -= slice;
    }
}

// Sends the records in the write buffer; `data` of the caller's bytes travel in them.
void HttpConnection::flush(std::size_t data, const SendProgress& on_sent) {
    BIO* buffer = SSL_get_wbio(ssl_);
    // Non-blocking while it lasts, and reporting to `on_sent` only until it returns: the
    // session also writes on its own (alerts, the handshake).
    struct FlushGuard {
        HttpConnection& conn;
        FlushGuard(HttpConnection& c, const Flushing& state) : conn(c) {
            conn.flushing_ = state;
            conn.socket_->set_nonblocking(true);
        }
        ~FlushGuard() {
            conn.flushing_.on_sent = nullptr;
            conn.socket_->set_nonblocking(false);
        }
        FlushGuard(const FlushGuard&) = delete;
        FlushGuard& operator=(const FlushGuard&) = delete;
    };
    const FlushGuard guard(*this, {.data = data,
                                   .wire = static_cast<std::size_t>(BIO_wpending(buffer)),
                                   .on_sent = on_sent ? &on_sent : nullptr});
    for (;;) {
        os_socket::clear_error();
        if (BIO_flush(buffer) == 1) break;
        const int error = os_socket::last_error();
        if (!BIO_should_retry(buffer)) throw_io(error != 0 ? error : os_socket::broken_error());
        if (!socket_->wait_writable()) throw_timeout();
    }
    if (on_sent && flushing_.reported < data) on_sent(data - flushing_.reported);
}

// The kernel took `bytes` more of the records: the caller's share of them is reported, in
// proportion, since every record carries the same overhead.
void HttpConnection::Flushing::wrote(std::size_t bytes) {
    written += bytes;
    if (on_sent == nullptr || wire == 0) return;
    // One send's data is at most a few hundred KiB: the product fits easily.
    const std::size_t taken = std::min(written, wire) * data / wire;
    if (taken > reported) (*on_sent)(taken - reported);
    reported = std::max(reported, taken);
}

long HttpConnection::on_wire_write(bio_st* bio, int oper, const char*, std::size_t, int, long,
                                   int ret, std::size_t* processed) {
    if (oper == (BIO_CB_WRITE | BIO_CB_RETURN) && ret > 0 && processed != nullptr)
        reinterpret_cast<Flushing*>(BIO_get_callback_arg(bio))->wrote(*processed);
    return ret;
}

void HttpConnection::send_request(const std::string& method, const std::string& target,
                                  const Headers& headers, bool accept_identity) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: " + host_header_ + "\r\n";
    if (accept_identity) text += "Accept-Encoding: identity\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    text += "\r\n";
    send(text.data(), text.size());
}

std::size_t HttpConnection::read_transport(char* buffer, std::size_t capacity) {
    if (ssl_ != nullptr) {
        std::size_t got = 0;
        ERR_clear_error();
        os_socket::clear_error();
        if (SSL_read_ex(ssl_, buffer, capacity, &got) == 1) return got;
        const int err = SSL_get_error(ssl_, 0);
        if (err == SSL_ERROR_ZERO_RETURN) return 0;
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) throw_timeout();
        if (err == SSL_ERROR_SYSCALL) {
            if (os_socket::last_error() == 0) return 0;
            throw_io(os_socket::last_error());
        }
        throw NetError("ошибка TLS: " + tls_error_text(), NetFailure::Tls);
    }
    const long n = os_socket::receive(socket_->fd(), buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    throw_io(os_socket::last_error());
}

std::size_t HttpConnection::read_some(char* buffer, std::size_t capacity) {
    if (pending_begin_ < pending_end_) {
        const std::size_t n = std::min(capacity, pending_end_ - pending_begin_);
        std::memcpy(buffer, head_buffer_.data() + pending_begin_, n);
        pending_begin_ += n;
        return n;
    }
    return read_transport(buffer, capacity);
}

ResponseHead HttpConnection::read_one_head() {
    std::string text;
    std::array<char, 4096> chunk;
    for (;;) {
        const std::size_t n = read_some(chunk.data(), chunk.size());
        if (n == 0) throw NetError("сервер закрыл соединение, не ответив");
        const std::size_t searched_from = text.size() >= 3 ? text.size() - 3 : 0;
        text.append(chunk.data(), n);
        const auto end = text.find("\r\n\r\n", searched_from);
        if (end != std::string::npos) {
            // Whatever followed the headers is the start of the body: keep it for read_some.
            const std::size_t body_start = end + 4;
            const std::size_t extra = text.size() - body_start;
            std::memcpy(head_buffer_.data(), text.data() + body_start, extra);
            pending_begin_ = 0;
            pending_end_ = extra;
            text.resize(end + 2);
            return parse_head(text);
        }
        if (text.size() > MAX_HEAD) throw NetError("заголовки ответа слишком длинные");
    }
}

ResponseHead HttpConnection::read_head(bool head_request) {
    ResponseHead head = read_one_head();
    while (head.status >= 100 && head.status < 200 && head.status != 101) head = read_one_head();

    chunked_ = ChunkedDecoder();
    const std::string connection = to_lower_ascii(head.header("connection").value_or(""));
    keep_alive_ = head.http10 ? connection.find("keep-alive") != std::string::npos
                              : connection.find("close") == std::string::npos;
    const auto encoding = head.header("transfer-encoding");
    const auto length = head.header("content-length");
    if (head_request || head.status == 204 || head.status == 304 || head.status < 200) {
        framing_ = Framing::None;
    } else if (encoding && to_lower_ascii(*encoding).find("chunked") != std::string::npos) {
        framing_ = Framing::Chunked;
    } else if (length) {
        framing_ = Framing::Length;
        remaining_ = 0;
        if (std::from_chars(length->data(), length->data() + length->size(), remaining_).ec !=
            std::errc())
            throw NetError("сервер прислал неверную длину ответа");
    } else {
        framing_ = Framing::Close;
    }
    body_done_ = framing_ == Framing::None || (framing_ == Framing::Length && remaining_ == 0);
    paced_remaining_ = 0;
    pace_reads();
    return head;
}

std::size_t HttpConnection::read_body(char* buffer, std::size_t capacity) {
    while (!body_done_) {
        if (framing_ == Framing::Length) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(capacity, remaining_));
            const std::size_t n = read_some(buffer, want);
            remaining_ -= n;
            body_done_ = n == 0 || remaining_ == 0;
            pace_reads();
            return n;
        }
        const std::size_t n = read_some(buffer, capacity);
        if (n == 0) {
            body_done_ = true;
            return 0;
        }
        if (framing_ == Framing::Close) return n;
        const std::size_t payload = chunked_.feed(buffer, n);
        body_done_ = chunked_.done();
        if (payload > 0) return payload;
    }
    return 0;
}

// A blocked reader is woken for every segment that arrives; on a fast link that is a wake-up per
// few dozen kilobytes, and on a loopback or a server short of cores the sender pays for each (it
// wakes the reader and is often pushed off its core by it). While a body with a known length
// has more than a batch still to come, the socket wakes the reader once a batch has arrived; the
// batch follows the body's pace, so that a slow link is read as often as before. Near the end,
// and for bodies whose end is not known ahead, every byte wakes it again: a batch that never
// arrives would hold a read until its time-out.
void HttpConnection::pace_reads() {
    if (framing_ != Framing::Length || body_done_ || remaining_ < low_water_ + READ_AHEAD) {
        set_low_water(1);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (paced_remaining_ == 0) {  // the body has just begun
        paced_at_ = now;
        paced_remaining_ = remaining_;
        return;
    }
    const std::uint64_t moved = paced_remaining_ - remaining_;
    if (moved < PACE_SAMPLE) return;
    const auto took = std::chrono::duration<double>(now - paced_at_);
    const double pace = static_cast<double>(moved) / std::max(took.count(), 1e-6);
    const auto batch = static_cast<std::size_t>(std::min(
        pace * std::chrono::duration<double>(BATCH_TIME).count(), static_cast<double>(MOST_BATCH)));
    // Powers of two: the mark changes only when the pace does, not with every sample's noise.
    const std::size_t mark = std::bit_floor(std::max<std::size_t>(batch, 1));
    set_low_water(remaining_ >= mark + READ_AHEAD ? mark : 1);
    paced_at_ = now;
    paced_remaining_ = remaining_;
}

void HttpConnection::set_low_water(std::size_t bytes) {
    if (bytes == low_water_) return;
    socket_->set_receive_low_water(bytes);
    low_water_ = bytes;
}

void HttpConnection::discard_body(std::size_t limit) {
    std::array<char, 1024> scratch;
    while (limit > 0) {
        const std::size_t n = read_body(scratch.data(), std::min(limit, scratch.size()));
        if (n == 0) return;
        limit -= n;
    }
}

}  // namespace mrv
