#include "cli/metrics_server.h"

#include <string_view>

#include "platform/listening_socket.h"

namespace mrv::cli {
namespace {

using namespace std::chrono_literals;

// How often a waiting thread looks at the stop: an agent asked to end is gone within a second.
constexpr std::chrono::milliseconds STEP = 100ms;
// A whole request and its answer, however slowly the client reads or writes.
constexpr std::chrono::milliseconds CONNECTION_DEADLINE = 3s;
constexpr std::size_t MAX_CONNECTIONS = 8;
// A scraper's request is a few hundred bytes; more is no scraper.
constexpr std::size_t MAX_REQUEST = 8192;

std::string response(const char* status, const std::string& type, const std::string& body) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Whether the request line asks for GET /metrics; a query is allowed and ignored.
bool asks_for_metrics(std::string_view request) {
    constexpr std::string_view WANTED = "GET /metrics";
    if (!request.starts_with(WANTED)) return false;
    const char next = request.size() > WANTED.size() ? request[WANTED.size()] : '\0';
    return next == ' ' || next == '?';
}

}  // namespace

MetricsServer::MetricsServer(const std::string& host, std::uint16_t port) {
    const listening::Listener listener = listening::listen_on(host, port);
    if (listener.fd < 0) {
        error_ = listener.error;
        return;
    }
    listener_ = listener.fd;
    address_ = listener.address;
    acceptor_ = std::jthread([this](const std::stop_token& stop) { accept_loop(stop); });
}

MetricsServer::~MetricsServer() {
    if (acceptor_.joinable()) {
        acceptor_.request_stop();
        acceptor_.join();
    }
    if (listener_ >= 0) listening::close(listener_);
}

void MetricsServer::publish(const AgentFigures& figures) {
    const std::lock_guard lock(mutex_);
    figures_ = figures;
}

std::string MetricsServer::page() {
    AgentFigures figures;
    {
        const std::lock_guard lock(mutex_);
        figures = figures_;
    }
    return metrics_text(figures);
}

void MetricsServer::accept_loop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const int fd = listening::accept_within(listener_, STEP);
        if (fd < 0) continue;
        // Counted after the accept: a client served while this loop waited is no longer one of
        // them, and a scraper that comes right after it must not be turned away.
        std::erase_if(connections_, [](const Connection& c) { return c.done.load(); });
        if (connections_.size() >= MAX_CONNECTIONS) {
            listening::close(fd);
            continue;
        }
        Connection& connection = connections_.emplace_back();
        connection.worker = std::jthread([this, fd, &connection](const std::stop_token& own) {
            answer(fd, own);
            // Done before the close: once its client sees the close, the slot is free.
            connection.done.store(true);
            listening::close(fd);
        });
    }
    // The workers see the stop within a step; the list's jthreads join them.
    for (Connection& connection : connections_) connection.worker.request_stop();
    connections_.clear();
}

void MetricsServer::answer(int fd, const std::stop_token& stop) {
    const auto deadline = std::chrono::steady_clock::now() + CONNECTION_DEADLINE;
    auto time_left = [&] { return deadline - std::chrono::steady_clock::now(); };
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (stop.stop_requested() || time_left() <= 0ms || request.size() > MAX_REQUEST) return;
        const long n = listening::receive_within(fd, buffer, sizeof buffer, STEP);
        if (n == 0) return;
        if (n > 0) request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string reply =
        asks_for_metrics(request)
            ? response("200 OK", "text/plain; version=0.0.4; charset=utf-8", page())
            : response("404 Not Found", "text/plain; charset=utf-8", "not found\n");
    std::string_view rest = reply;
    while (!rest.empty()) {
        if (stop.stop_requested() || time_left() <= 0ms) return;
        const long n = listening::send_within(fd, rest, STEP);
        if (n == 0) return;
        if (n < 0) continue;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace mrv::cli
