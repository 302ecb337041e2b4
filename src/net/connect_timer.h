#pragma once
// Times TCP connects that overlap: each connect is started without waiting and finishes when the
// peer's SYN-ACK arrives, so a slow round trip never holds back the next one.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "net/route.h"

namespace mrv {

class ConnectTimer {
public:
    using Clock = std::chrono::steady_clock;

    // Looks `host` up once (only addresses of the route's family, unless Any); every connect goes
    // to the first address found that the route takes, and is counted by its meter. A host that
    // cannot be found, or reached on the route, is a NetError.
    ConnectTimer(const std::string& host, int port, Route route);
    ~ConnectTimer();
    ConnectTimer(const ConnectTimer&) = delete;
    ConnectTimer& operator=(const ConnectTimer&) = delete;

    // Starts one connect now.
    void start();
    // Waits until `until` at the latest for connects to finish and returns the round trips, in
    // ms, of those that did; a connect that failed or has been under way for `limit` finishes as
    // nullopt. Returns early once something finished.
    std::vector<std::optional<double>> wait(Clock::time_point until,
                                            std::chrono::milliseconds limit);

private:
    struct Pending {
        int fd;
        Clock::time_point started;
    };

    void close(int fd) const noexcept;

    Route route_;
    std::vector<unsigned char> address_;  // a sockaddr of the family below
    int family_ = 0;
    std::vector<Pending> pending_;
};

}  // namespace mrv
