#include <net/if.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/interface_counters.h"

namespace mrv {
namespace {

const std::filesystem::path NET_CLASS = "/sys/class/net";

// The first number in the file; nothing when it holds none.
std::optional<std::uint64_t> read_number(const std::filesystem::path& path, bool hex = false) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (hex) in >> std::hex;
    if (!(in >> value)) return std::nullopt;
    return value;
}

std::optional<InterfaceCounters> counters_of(const std::filesystem::path& dir) {
    const auto received = read_number(dir / "statistics" / "rx_bytes");
    const auto sent = read_number(dir / "statistics" / "tx_bytes");
    if (!received || !sent) return std::nullopt;
    return InterfaceCounters{*received, *sent};
}

// A name is one entry of the folder: nothing that walks out of it.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\0", 0, 2) == std::string::npos;
}

}  // namespace

std::optional<InterfaceCounters> read_interface_counters(const std::string& name) {
    if (!name.empty()) {
        if (!plain_name(name)) return std::nullopt;
        return counters_of(NET_CLASS / name);
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(NET_CLASS, error);
    if (error) return std::nullopt;
    InterfaceCounters total;
    for (const auto& entry : entries) {
        const auto flags = read_number(entry.path() / "flags", true);
        if (!flags || (*flags & IFF_UP) == 0 || (*flags & IFF_LOOPBACK) != 0) continue;
        // One that goes away meanwhile has nothing more to add.
        if (const auto counters = counters_of(entry.path())) {
            total.received += counters->received;
            total.sent += counters->sent;
        }
    }
    return total;
}

}  // namespace mrv
