#include "net/socket_registry.h"

namespace mrv {

void SocketRegistry::add(const std::shared_ptr<Socket>& socket) {
    std::lock_guard lock(_sockets_lock);
    _sockets.insert(socket);
}

void SocketRegistry::remove(const std::shared_ptr<Socket>& socket) {
    std::lock_guard lock(_sockets_lock);
    _sockets.erase(socket);
}

void SocketRegistry::close_all() {
    std::lock_guard lock(_sockets_lock);
    for (const auto& socket : _sockets) socket->shutdown_both();
    _sockets.clear();
}

std::size_t SocketRegistry::size() const {
    std::lock_guard lock(_sockets_lock);
    return _sockets.size();
}

}  // namespace mrv
