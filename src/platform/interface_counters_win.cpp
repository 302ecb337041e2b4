#ifndef NOMINMAX
#define NOMINMAX
#endif
// The order matters: winsock2.h before windows.h, both before the IP helper headers, whose
// interface table is declared only after ws2ipdef.h.
#include <winsock2.h>

#include <windows.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include "platform/interface_counters.h"

namespace mrv {
namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), n);
    return wide;
}

// Windows lists each adapter again for every filter driver bound to it (the firewall's among
// them), with the same traffic: only the adapter itself counts.
bool counts_in_total(const MIB_IF_ROW2& row) {
    return !row.InterfaceAndOperStatusFlags.FilterInterface && row.OperStatus == IfOperStatusUp &&
           row.Type != IF_TYPE_SOFTWARE_LOOPBACK;
}

}  // namespace

std::optional<InterfaceCounters> read_interface_counters(const std::string& name) {
    const std::wstring wanted = widen(name);
    if (!name.empty() && wanted.empty()) return std::nullopt;
    MIB_IF_TABLE2* table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR) return std::nullopt;
    InterfaceCounters total;
    bool found = false;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IF_ROW2& row = table->Table[i];
        const bool chosen =
            name.empty() ? counts_in_total(row)
                         : !row.InterfaceAndOperStatusFlags.FilterInterface && wanted == row.Alias;
        if (!chosen) continue;
        total.received += row.InOctets;
        total.sent += row.OutOctets;
        found = true;
    }
    FreeMibTable(table);
    if (!name.empty() && !found) return std::nullopt;
    return total;
}

}  // namespace mrv
