#pragma once
// What limited a run's result, told from its recorded figures: the computer's processor, the
// adapter's speed, a wireless or tunnelled link, or a phase too short for the line to fill.

#include <optional>
#include <string>
#include <vector>

#include "platform/network_interfaces.h"

namespace mrv {

struct ConnectionInfo;

enum class LimitCode { ClientCpu, Adapter, Wifi, Vpn, StillRising };

struct LimitFinding {
    LimitCode code = LimitCode::ClientCpu;
    std::string text;  // for people, in Russian
    bool operator==(const LimitFinding&) const = default;
};

// What one phase left behind for the rules.
struct PhaseLoad {
    double mbps = 0.0;
    std::optional<double> cpu_percent;  // the program's CPU time of the cores it may use
    bool still_rising = false;          // see still_rising() in phase_speed.h
};

// A phase's CPU share at or above this says the computer, not the line, set the pace.
inline constexpr double CPU_BOUND_PERCENT = 85.0;
// A speed at or above this share of the adapter's negotiated rate filled the adapter.
inline constexpr double ADAPTER_FULL_SHARE = 0.9;

// "client_cpu", "adapter", "wifi", "vpn", "still_rising": the names in records and files.
const char* limit_code_name(LimitCode code);

// Each rule: its finding, or nothing when it does not apply.
std::optional<LimitFinding> client_cpu_limit(const std::vector<PhaseLoad>& phases);
std::optional<LimitFinding> adapter_limit(const std::vector<PhaseLoad>& phases,
                                          std::optional<int> link_mbps);
std::optional<LimitFinding> link_kind_limit(InterfaceKind kind);
std::optional<LimitFinding> still_rising_limit(const std::vector<PhaseLoad>& phases);

// Every rule's finding, in the order above; `connection` is nothing when the interface was not
// told.
std::vector<LimitFinding> find_limits(const std::vector<PhaseLoad>& phases,
                                      const std::optional<ConnectionInfo>& connection);

}  // namespace mrv
