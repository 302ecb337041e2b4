/*
 * Holds shared ownership of the registered sockets in a set behind one mutex, so adding a socket
 * twice or removing an absent one changes nothing.
 */
#include "net/socket_registry.h"

namespace mrv {

void SocketRegistry::add(const std::shared_ptr<Socket>& socket) {
    std::lock_guard lock(sockets_lock_);
    sockets_.insert(socket);
}

void SocketRegistry::remove(const std::shared_ptr<Socket>& socket) {
    std::lock_guard lock(sockets_lock_);
    sockets_.erase(socket);
}

void SocketRegistry::close_all() {
    std::lock_guard lock(sockets_lock_);
    for (const auto& socket : sockets_) socket->shutdown_both();
    sockets_.clear();
}

std::size_t SocketRegistry::size() const {
    std::lock_guard lock(sockets_lock_);
    return sockets_.size();
}

// The copies share ownership, so these sockets outlive a later remove() or close_all() while the
// caller keeps the vector.
std::vector<std::shared_ptr<Socket>> SocketRegistry::snapshot() const {
    std::lock_guard lock(sockets_lock_);
    return {sockets_.begin(), sockets_.end()};
}

}  // namespace mrv
