#pragma once
// The bytes the computer's network interfaces have received and sent since they came up, as the
// operating system counts them: the traffic on the line, whoever makes it.

#include <cstdint>
#include <optional>
#include <string>

namespace mrv {

struct InterfaceCounters {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// The counters of the interface called `name` (UTF-8; on Windows the adapter's friendly name), or
// with no name the sum over every interface that is up, loopback aside; nothing when there is no
// such interface or its counters cannot be read.
std::optional<InterfaceCounters> read_interface_counters(const std::string& name = "");

}  // namespace mrv
