#pragma once
// GET /metrics for Prometheus, on threads of its own: the agent's loop only hands over a copy of
// its figures, under a lock held for the copy, so that no scraper can hold the loop up. Clients
// that are slow or never speak are cut off at a deadline, and past a few at once new ones are
// turned away, so neither can pile up threads or hold a stop up.

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "cli/agent_figures.h"

namespace mrv::cli {

class MetricsServer {
public:
    // Listens on `host`:`port`; see error() for whether it does.
    MetricsServer(const std::string& host, std::uint16_t port);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Why it does not listen; empty when it does.
    const std::string& error() const { return error_; }
    // Where it listens, the port chosen included: "127.0.0.1:9105".
    const std::string& address() const { return address_; }
    void publish(const AgentFigures& figures);

private:
    struct Connection {
        std::jthread worker;
        std::atomic<bool> done{false};
    };

    void accept_loop(const std::stop_token& stop);
    void answer(int fd, const std::stop_token& stop);
    std::string page();

    int listener_ = -1;
    std::string address_;
    std::string error_;
    std::mutex mutex_;
    AgentFigures figures_;
    // Only the accepting thread touches the list.
    std::list<Connection> connections_;
    std::jthread acceptor_;
};

}  // namespace mrv::cli
