/*
 * Ties a socket first to the named device and then to the given local address. The first step that
 * fails ends the function with its reason, and a device binding already made is not undone.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/socket_binding.h"
#include "platform/system_error_text.h"

namespace mrv {

std::optional<std::string> bind_to_interface(int fd, const NetworkInterface& net_interface,
                                             const InterfaceAddress& address) {
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, net_interface.name.c_str(),
                     static_cast<socklen_t>(net_interface.name.size())) != 0)
        return system_error_text(errno);
    // Large enough for either family. Zeroing it leaves the port at 0, so the system picks a free
    // one.
    sockaddr_storage own{};
    socklen_t size = 0;
    if (address.v6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&own);
        v6->sin6_family = AF_INET6;
        // A link-local address means something only with its interface.
        v6->sin6_scope_id = net_interface.index;
        if (inet_pton(AF_INET6, address.text.c_str(), &v6->sin6_addr) != 1)
            return "неверный адрес " + address.text;
        size = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&own);
        v4->sin_family = AF_INET;
        if (inet_pton(AF_INET, address.text.c_str(), &v4->sin_addr) != 1)
            return "неверный адрес " + address.text;
        size = sizeof *v4;
    }
    // `size` is that of the family's own structure, not of the whole storage.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&own), size) != 0)
        return system_error_text(errno);
    return std::nullopt;
}

}  // namespace mrv
