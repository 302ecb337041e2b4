// Winsock keeps a SOCKET in an int here, as OpenSSL and the connections do.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/socket_binding.h"
#include "platform/system_error_text.h"

namespace mrv {

// Sets the interface option and fills in the local address for the chosen family, then checks the
// option's result and binds. An address that cannot be parsed is therefore reported ahead of a
// failed option, and the option may already be set when a later step fails.
std::optional<std::string> bind_to_interface(int fd, const NetworkInterface& net_interface,
                                             const InterfaceAddress& address) {
    const auto s = static_cast<SOCKET>(fd);
    // Zeroed, so the port stays 0 and the system picks a free one when binding.
    sockaddr_storage own{};
    int size = 0;
    int rc = 0;
    if (address.v6) {
        // IPV6_UNICAST_IF takes the index in host order.
        const DWORD index = net_interface.index;
        rc = setsockopt(s, IPPROTO_IPV6, IPV6_UNICAST_IF, reinterpret_cast<const char*>(&index),
                        sizeof index);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&own);
        v6->sin6_family = AF_INET6;
        // Link-local addresses can repeat on several interfaces, so the scope says which one is
        // meant.
        v6->sin6_scope_id = net_interface.index;
        if (inet_pton(AF_INET6, address.text.c_str(), &v6->sin6_addr) != 1)
            return "неверный адрес " + address.text;
        size = sizeof *v6;
    } else {
        // IP_UNICAST_IF takes it in network order.
        const DWORD index = htonl(net_interface.index);
        rc = setsockopt(s, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index),
                        sizeof index);
        auto* v4 = reinterpret_cast<sockaddr_in*>(&own);
        v4->sin_family = AF_INET;
        if (inet_pton(AF_INET, address.text.c_str(), &v4->sin_addr) != 1)
            return "неверный адрес " + address.text;
        size = sizeof *v4;
    }
    // Both families meet here; binding is tried only once the interface option has been accepted.
    if (rc != 0) return system_error_text(WSAGetLastError());
    if (bind(s, reinterpret_cast<const sockaddr*>(&own), size) != 0)
        return system_error_text(WSAGetLastError());
    return std::nullopt;
}

}  // namespace mrv
