#ifndef NOMINMAX
#define NOMINMAX
#endif
// The order matters: winsock2.h before windows.h, both before the IP helper headers.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <ipifcons.h>

#include <cstdint>
#include <vector>

#include "platform/network_interfaces.h"

namespace mrv {
namespace {

std::string narrow(const wchar_t* wide) {
    if (wide == nullptr || *wide == L'\0') return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));  // the terminating NUL
    return text;
}

}  // namespace

std::optional<std::vector<NetworkInterface>> list_network_interfaces() {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                        GAA_FLAG_SKIP_UNICAST;
    // The list can grow between the size query and the call; retry a few times.
    ULONG size = 16 * 1024;
    std::vector<std::uint8_t> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status =
            GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status == ERROR_NO_DATA) return std::vector<NetworkInterface>{};
    if (status != NO_ERROR) return std::nullopt;

    std::vector<NetworkInterface> result;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        result.push_back({narrow(adapter->FriendlyName), adapter->OperStatus == IfOperStatusUp,
                          adapter->IfType == IF_TYPE_IEEE80211});
    }
    return result;
}

}  // namespace mrv
