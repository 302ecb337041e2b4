/*
 * Lists the machine's network adapters by walking the linked list that GetAdaptersAddresses writes
 * into one byte buffer. Each node becomes a record of its own: narrow converts its name, kind_of
 * sorts its type, link_speed makes a separate query by LUID and addresses_of formats its unicast
 * addresses. The nodes and what they point to lie in that buffer, so it has to stay alive and
 * unresized during the walk. A failed list query gives nullopt, while a failed speed query only
 * leaves that one field empty.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
// The order matters: winsock2.h before windows.h, both before the IP helper headers.
#include <winsock2.h>

#include <windows.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <ipifcons.h>
#include <netioapi.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/network_interfaces.h"

namespace mrv {
namespace {

std::string narrow(const wchar_t* wide) {
    if (wide == nullptr || *wide == L'\0') return {};
    // With a length of -1 the count includes the terminating NUL, so 0 means failure and 1 an
    // empty text. A name of three ASCII letters gives 4 and is cut back to 3 below.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));  // the terminating NUL
    return text;
}

// Mobile broadband adapters (IF_TYPE_WWANPP, IF_TYPE_WWANPP2), which MinGW's headers lack.
constexpr ULONG IF_TYPE_MOBILE_BROADBAND_GSM = 243;
constexpr ULONG IF_TYPE_MOBILE_BROADBAND_CDMA = 244;

InterfaceKind kind_of(ULONG type) {
    switch (type) {
        case IF_TYPE_ETHERNET_CSMACD:
            return InterfaceKind::Ethernet;
        case IF_TYPE_IEEE80211:
            return InterfaceKind::Wifi;
        case IF_TYPE_MOBILE_BROADBAND_GSM:
        case IF_TYPE_MOBILE_BROADBAND_CDMA:
            return InterfaceKind::Mobile;
        case IF_TYPE_TUNNEL:
        case IF_TYPE_PPP:
        case IF_TYPE_PROP_VIRTUAL:
            return InterfaceKind::Vpn;
        case IF_TYPE_SOFTWARE_LOOPBACK:
            return InterfaceKind::Loopback;
        default:
            return InterfaceKind::Other;
    }
}

// The slower of the two directions the adapter negotiated; Windows says ULONG64_MAX (or 0)
// where it does not know.
std::optional<int> link_speed(const NET_LUID& luid) {
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = luid;
    if (GetIfEntry2(&row) != NO_ERROR) return std::nullopt;
    // If only one direction reads ULONG64_MAX, min picks the other, known one; a 0 in either makes
    // the whole speed unknown.
    const ULONG64 bits = std::min(row.ReceiveLinkSpeed, row.TransmitLinkSpeed);
    if (bits == 0 || bits == ~ULONG64{0}) return std::nullopt;
    // Whole megabits, rounded down: 1,200,000,000 bits give 1200, while 500,000 give 0 and count
    // as unknown. The upper limit also keeps the cast to int in range.
    const ULONG64 mbps = bits / 1'000'000;
    if (mbps == 0 || mbps > 100'000'000) return std::nullopt;
    return static_cast<int>(mbps);
}

std::vector<InterfaceAddress> addresses_of(const IP_ADAPTER_ADDRESSES& adapter) {
    std::vector<InterfaceAddress> result;
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
        const sockaddr* address = unicast->Address.lpSockaddr;
        if (address == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const bool v6 = address->sa_family == AF_INET6;
        // Any family but AF_INET6 is taken for IPv4 here; the family test below keeps the pointer
        // from being read for anything else.
        const void* raw =
            v6 ? static_cast<const void*>(
                     &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
               : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
        if ((v6 || address->sa_family == AF_INET) &&
            inet_ntop(address->sa_family, raw, text, sizeof text) != nullptr)
            result.push_back({v6, text});
    }
    return result;
}

}  // namespace

std::optional<std::vector<NetworkInterface>> list_network_interfaces() {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the size query and the call; retry a few times.
    ULONG size = 16 * 1024;
    std::vector<std::uint8_t> buffer;
    // Starting from the overflow status lets the loop make its first pass.
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        // On overflow the call stores the size it needs in `size`, and the next pass resizes the
        // buffer to that.
        status =
            GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // Having no adapters to report is a valid answer, an empty list, and is kept apart from a
    // failure.
    if (status == ERROR_NO_DATA) return std::vector<NetworkInterface>{};
    if (status != NO_ERROR) return std::nullopt;

    std::vector<NetworkInterface> result;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        // An adapter without IPv4 has only its IPv6 number; where both exist they are the same.
        result.push_back({.name = narrow(adapter->FriendlyName),
                          .up = adapter->OperStatus == IfOperStatusUp,
                          .kind = kind_of(adapter->IfType),
                          .index = adapter->IfIndex != 0 ? adapter->IfIndex : adapter->Ipv6IfIndex,
                          .link_mbps = link_speed(adapter->Luid),
                          .addresses = addresses_of(*adapter)});
    }
    return result;
}

}  // namespace mrv
