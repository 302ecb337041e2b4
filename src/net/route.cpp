/*
 * Decides whether a resolved address can be used on a route, and opens sockets for those that can.
 * The check and the bind find the interface's address through the same lookup by family, so an
 * address that passes the check has a source address to bind. A route without an interface takes
 * every address and leaves its sockets unbound.
 */
#include "net/route.h"

#include <algorithm>

#include "net/socket_system.h"
#include "net/tcp_socket.h"
#include "platform/socket_binding.h"

namespace mrv {
namespace {

// The first match in list order wins. The pointer leads into `net_interface`, so it must not
// outlive that object's address list.
const InterfaceAddress* address_for(const NetworkInterface& net_interface, int family) {
    const bool v6 = family == AF_INET6;
    const auto found =
        std::find_if(net_interface.addresses.begin(), net_interface.addresses.end(),
                     [v6](const InterfaceAddress& address) { return address.v6 == v6; });
    return found == net_interface.addresses.end() ? nullptr : &*found;
}

}  // namespace

bool route_takes(const Route& route, const addrinfo& address) {
    return !route.net_interface || address_for(*route.net_interface, address.ai_family) != nullptr;
}

int open_on_route(const Route& route, const addrinfo& address) {
    if (!route_takes(route, address)) throw NetError(route_lacks_family(route, address));
    const int fd = os_socket::open_stream(address.ai_family);
    if (fd < 0 || !route.net_interface) return fd;
    const auto failure = bind_to_interface(fd, *route.net_interface,
                                           *address_for(*route.net_interface, address.ai_family));
    if (!failure) return fd;
    // Nothing owns the descriptor yet, so it would leak if the throw came first.
    os_socket::close(fd);
    throw NetError("не удалось привязать соединение к сетевому интерфейсу " +
                   route.net_interface->name + ": " + *failure);
}

std::string route_lacks_family(const Route& route, const addrinfo& first) {
    const char* family = first.ai_family == AF_INET6 ? "IPv6" : "IPv4";
    return "у сетевого интерфейса " +
           (route.net_interface ? route.net_interface->name : std::string()) + " нет адреса " +
           family;
}

}  // namespace mrv
