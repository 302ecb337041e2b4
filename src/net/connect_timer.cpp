#include "net/connect_timer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/tcp_socket.h"

namespace mrv {

ConnectTimer::ConnectTimer(const std::string& host, int port, IpFamily family) {
    const AddressList found = resolve_tcp(host, port, family);
    const auto* bytes = reinterpret_cast<const unsigned char*>(found->ai_addr);
    address_.assign(bytes, bytes + found->ai_addrlen);
    family_ = found->ai_family;
}

ConnectTimer::~ConnectTimer() {
    for (const Pending& p : pending_) ::close(p.fd);
}

void ConnectTimer::start() {
    const int fd = ::socket(family_, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    const auto started = Clock::now();
    const auto* address = reinterpret_cast<const sockaddr*>(address_.data());
    if (::connect(fd, address, static_cast<socklen_t>(address_.size())) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return;
    }
    // Even a connect that is done at once is reported by the next wait, with its own time.
    pending_.push_back({fd, started});
}

std::vector<std::optional<double>> ConnectTimer::wait(Clock::time_point until,
                                                      std::chrono::milliseconds limit) {
    std::vector<std::optional<double>> finished;
    auto finish = [&](std::size_t i, std::optional<double> ms) {
        ::close(pending_[i].fd);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        finished.push_back(ms);
    };
    // Connects that reached the limit finish first; the wait ends no later than the next one would.
    const auto now = Clock::now();
    for (std::size_t i = pending_.size(); i-- > 0;)
        if (now - pending_[i].started >= limit) finish(i, std::nullopt);
    if (!finished.empty()) return finished;
    for (const Pending& p : pending_) until = std::min(until, p.started + limit);

    std::vector<pollfd> polled;
    for (const Pending& p : pending_) polled.push_back({p.fd, POLLOUT, 0});
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const int rc = ::poll(polled.data(), polled.size(),
                          static_cast<int>(std::max<long long>(left.count(), 0)));
    const auto woke = Clock::now();
    if (rc <= 0) return finished;
    for (std::size_t i = polled.size(); i-- > 0;) {
        if (polled[i].revents == 0) continue;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(polled[i].fd, SOL_SOCKET, SO_ERROR, &error, &size);
        const std::chrono::duration<double, std::milli> took = woke - pending_[i].started;
        finish(i, error == 0 ? std::optional<double>(took.count()) : std::nullopt);
    }
    return finished;
}

}  // namespace mrv
