#pragma once
// The open test connections of an engine, so that a cancel can interrupt transfers blocked in a
// read or a write.

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "net/tcp_socket.h"

namespace mrv {

class SocketRegistry {
public:
    void add(const std::shared_ptr<Socket>& socket);
    void remove(const std::shared_ptr<Socket>& socket);
    // Shuts every registered socket down in both directions and forgets them all. Each socket is
    // closed by whichever of its owners lets go last.
    void close_all();
    std::size_t size() const;
    // The sockets registered now.
    std::vector<std::shared_ptr<Socket>> snapshot() const;

private:
    mutable std::mutex sockets_lock_;
    std::unordered_set<std::shared_ptr<Socket>> sockets_;
};

}  // namespace mrv
