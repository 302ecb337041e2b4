#include "net/connect_timer.h"

#include <algorithm>

#include "net/socket_system.h"
#include "net/tcp_socket.h"

namespace mrv {

ConnectTimer::ConnectTimer(const std::string& host, int port, IpFamily family) {
    const AddressList found = resolve_tcp(host, port, family);
    const auto* bytes = reinterpret_cast<const unsigned char*>(found->ai_addr);
    address_.assign(bytes, bytes + found->ai_addrlen);
    family_ = found->ai_family;
}

ConnectTimer::~ConnectTimer() {
    for (const Pending& p : pending_) os_socket::close(p.fd);
}

void ConnectTimer::start() {
    const int fd = os_socket::open_stream(family_);
    if (fd < 0) return;
    const auto started = Clock::now();
    const auto* address = reinterpret_cast<const sockaddr*>(address_.data());
    if (os_socket::start_connect(fd, address, address_.size()) != 0) {
        os_socket::close(fd);
        return;
    }
    // Even a connect that is done at once is reported by the next wait, with its own time.
    pending_.push_back({fd, started});
}

std::vector<std::optional<double>> ConnectTimer::wait(Clock::time_point until,
                                                      std::chrono::milliseconds limit) {
    std::vector<std::optional<double>> finished;
    auto finish = [&](std::size_t i, std::optional<double> ms) {
        os_socket::close(pending_[i].fd);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        finished.push_back(ms);
    };
    // Connects that reached the limit finish first; the wait ends no later than the next one would.
    const auto now = Clock::now();
    for (std::size_t i = pending_.size(); i-- > 0;)
        if (now - pending_[i].started >= limit) finish(i, std::nullopt);
    if (!finished.empty()) return finished;
    for (const Pending& p : pending_) until = std::min(until, p.started + limit);

    std::vector<os_socket::Writable> polled;
    for (const Pending& p : pending_) polled.push_back({p.fd});
    const int rc =
        os_socket::wait_writable(polled, std::chrono::ceil<std::chrono::milliseconds>(until - now));
    const auto woke = Clock::now();
    if (rc <= 0) return finished;
    for (std::size_t i = polled.size(); i-- > 0;) {
        if (!polled[i].ready) continue;
        const std::chrono::duration<double, std::milli> took = woke - pending_[i].started;
        finish(i, os_socket::connect_result(polled[i].fd) == 0 ? std::optional<double>(took.count())
                                                               : std::nullopt);
    }
    return finished;
}

}  // namespace mrv
