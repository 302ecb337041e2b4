/*
 * Measures round trips by starting non-blocking connects to one fixed address and noting when
 * their sockets become writable. `start` adds a socket with its start time to `pending_`, and
 * `wait` polls that list and removes what succeeded, failed or ran out of time. Sockets in the
 * list belong to this object, which closes them on finishing or in the destructor.
 */
#include "net/connect_timer.h"

#include <algorithm>

#include "net/socket_system.h"
#include "net/tcp_socket.h"

namespace mrv {

ConnectTimer::ConnectTimer(const std::string& host, int port, Route route)
    : route_(std::move(route)) {
    const AddressList found = resolve_tcp(host, port, route_.family);
    const addrinfo* taken = found.get();
    while (taken != nullptr && !route_takes(route_, *taken)) taken = taken->ai_next;
    if (taken == nullptr) throw NetError(route_lacks_family(route_, *found));
    const auto* bytes = reinterpret_cast<const unsigned char*>(taken->ai_addr);
    // The address is copied because the lookup's list is freed when the constructor returns, while
    // `start` needs it for every connect.
    address_.assign(bytes, bytes + taken->ai_addrlen);
    family_ = taken->ai_family;
}

ConnectTimer::~ConnectTimer() {
    for (const Pending& p : pending_) close(p.fd);
}

void ConnectTimer::close(int fd) const noexcept {
    // Counted before the close, while the descriptor still names this socket.
    if (route_.meter) route_.meter->count(fd);
    os_socket::close(fd);
}

void ConnectTimer::start() {
    addrinfo target{};
    target.ai_family = family_;
    target.ai_socktype = SOCK_STREAM;
    target.ai_addrlen = static_cast<decltype(target.ai_addrlen)>(address_.size());
    target.ai_addr = reinterpret_cast<sockaddr*>(address_.data());
    int fd = -1;
    try {
        fd = open_on_route(route_, target);
    } catch (const NetError&) {
        return;  // a socket the interface would not take: no probe this time
    }
    if (fd < 0) return;
    // The clock starts after the socket is opened, so that its setup does not add to the round
    // trip.
    const auto started = Clock::now();
    if (os_socket::start_connect(fd, target.ai_addr, address_.size()) != 0) {
        close(fd);
        return;
    }
    // Even a connect that is done at once is reported by the next wait, with its own time.
    pending_.push_back({fd, started});
}

std::vector<std::optional<double>> ConnectTimer::wait(Clock::time_point until,
                                                      std::chrono::milliseconds limit) {
    std::vector<std::optional<double>> finished;
    auto finish = [&](std::size_t i, std::optional<double> ms) {
        close(pending_[i].fd);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        finished.push_back(ms);
    };
    // Connects that reached the limit finish first; the wait ends no later than the next one would.
    const auto now = Clock::now();
    // Going backwards keeps the lower indices valid while `finish` erases entries.
    for (std::size_t i = pending_.size(); i-- > 0;)
        if (now - pending_[i].started >= limit) finish(i, std::nullopt);
    if (!finished.empty()) return finished;
    // With a limit of 1000 ms, a connect started at 0 caps a wait until 1500 at 1000; that wait
    // may return empty, and the next call reports the connect as nullopt.
    for (const Pending& p : pending_) until = std::min(until, p.started + limit);

    std::vector<os_socket::Writable> polled;
    for (const Pending& p : pending_) polled.push_back({p.fd});
    const int rc =
        os_socket::wait_writable(polled, std::chrono::ceil<std::chrono::milliseconds>(until - now));
    // Taken once for the whole batch, so closing one socket does not lengthen the time of another.
    const auto woke = Clock::now();
    if (rc <= 0) return finished;
    // `polled` and `pending_` share indices; erasing from the back keeps them matched for the
    // entries still to visit. Results therefore come latest start first.
    for (std::size_t i = polled.size(); i-- > 0;) {
        if (!polled[i].ready) continue;
        const std::chrono::duration<double, std::milli> took = woke - pending_[i].started;
        // Writable also covers a failed connect, so the socket's own result decides between a time
        // and nullopt.
        finish(i, os_socket::connect_result(polled[i].fd) == 0 ? std::optional<double>(took.count())
                                                               : std::nullopt);
    }
    return finished;
}

}  // namespace mrv
