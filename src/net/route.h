#pragma once
// How the connections of a run leave the computer (the address family, the interface they are
// tied to) and where what they move on the wire is counted.

#include <memory>
#include <optional>
#include <string>

#include "net/wire_meter.h"
#include "platform/network_interfaces.h"
#include "util/ip_family.h"

struct addrinfo;

namespace mrv {

struct Route {
    IpFamily family = IpFamily::Any;
    // Every connection is tied to this interface and binds one of its `addresses` of the
    // connection's family; nothing: the interface the system's routes pick.
    std::optional<NetworkInterface> net_interface;
    std::shared_ptr<WireMeter> meter;  // nothing: not counted
};

// Whether a connection to `address` may be made on `route`: of its family and, on a tied route,
// of a family its interface has an address of.
bool route_takes(const Route& route, const addrinfo& address);

// A new non-blocking TCP socket for `address`, tied to the route's interface; -1 with
// os_socket::last_error() when the system gave none. An address the route does not take, or a
// socket that cannot be tied, is a NetError naming the interface.
int open_on_route(const Route& route, const addrinfo& address);

// What a route that takes none of a host's addresses says: the interface lacks their family.
std::string route_lacks_family(const Route& route, const addrinfo& first);

}  // namespace mrv
