/*
 * Merges a caller's choices with the stored settings into one plan, a choice winning wherever it
 * was made. The interface depends on the source address as well: a chosen source keeps the stored
 * interface and its fallback out of the plan.
 */
#include "engine/run_plan.h"

#include <algorithm>
#include <limits>

namespace mrv {

RunPlan plan_run(const Settings& settings, const RunChoices& choices) {
    RunPlan plan{.server = choices.server,
                 .phase_length = choices.phase_length.value_or(settings.test_seconds()),
                 .connections = run_limits::DEFAULT_CONNECTIONS,
                 .family = choices.family.value_or(settings.ip_family()),
                 .source = choices.source};
    // A chosen "auto" clears the interface even when the settings name one, and the fallback keeps
    // its default of false.
    if (choices.net_interface)
        plan.net_interface = *choices.net_interface == Settings::AUTO_INTERFACE
                                 ? std::nullopt
                                 : std::optional<std::string>(*choices.net_interface);
    else if (!choices.source) {
        plan.net_interface = settings.network_interface();
        plan.interface_fallback = settings.interface_fallback();
    }
    // A caller's count is taken as it is; a stored 5000000000 is held to 2147483647 before the
    // cast to int.
    if (choices.connections) {
        plan.connections = *choices.connections;
    } else {
        // A stored count far out of range still counts as "as many as allowed" (or as few).
        plan.connections = static_cast<int>(std::clamp<long long>(
            settings.threads(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return plan;
}

}  // namespace mrv
