#pragma once
// Which way a run's connections leave the computer, told from its plan and the computer's
// interfaces before the run starts, and which interface they turned out to leave through.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/result_record.h"
#include "engine/run_plan.h"
#include "net/route.h"
#include "platform/network_interfaces.h"

namespace mrv {

// Why a plan's interface or source address cannot carry the run; the text names it.
struct RouteError {
    std::string text;
};

// The route of `plan` among `interfaces` (nothing: the system would not list them): the plan's
// family on the system's own route, or tied to the plan's interface with its addresses of the
// family, or to the interface that holds the plan's source address with only that address; an
// interface that cannot carry the run leaves it to the system's route when the plan allows
// (RunPlan::interface_fallback). The route has no meter yet.
std::variant<Route, RouteError> plan_route(
    const RunPlan& plan, const std::optional<std::vector<NetworkInterface>>& interfaces);

// The interface of `interfaces` that holds `local_address`; nothing when none does.
std::optional<ConnectionInfo> connection_at(const std::string& local_address,
                                            const std::vector<NetworkInterface>& interfaces);

}  // namespace mrv
