/*
 * Decides before a run whether its connections are left to the system, tied to a named interface
 * or tied to one source address, and gives either a route or a text saying why there is none. Both
 * tied paths look the interface up, refuse one that is down and cut a copy of it to the addresses
 * the run may use, so the caller's list stays untouched. Afterwards connection_at goes the other
 * way, from a local address to the interface that holds it.
 */
#include "engine/run_route.h"

#include <algorithm>

namespace mrv {
namespace {

// Compares the texts exactly, so the address has to be spelled as the interface list spells it.
bool holds(const NetworkInterface& net_interface, const std::string& address) {
    return std::any_of(net_interface.addresses.begin(), net_interface.addresses.end(),
                       [&](const InterfaceAddress& own) { return own.text == address; });
}

bool of_family(const InterfaceAddress& address, IpFamily family) {
    return family == IpFamily::Any || address.v6 == (family == IpFamily::V6);
}

// A link-local IPv6 address reaches nothing past the link, where test servers are.
bool link_local(const InterfaceAddress& address) {
    return address.v6 && address.text.starts_with("fe80:");
}

// Nothing means the interface can be used; a value is the reason it cannot.
std::optional<RouteError> unusable(const NetworkInterface& net_interface) {
    if (!net_interface.up)
        return RouteError{"Сетевой интерфейс " + net_interface.name + " отключён"};
    return std::nullopt;
}

std::variant<Route, RouteError> tied_to_source(const RunPlan& plan,
                                               const std::vector<NetworkInterface>& interfaces) {
    // The plan must have a source here; plan_route calls this only when it does.
    const std::string& source = *plan.source;
    const auto holder = std::find_if(interfaces.begin(), interfaces.end(),
                                     [&](const NetworkInterface& i) { return holds(i, source); });
    if (holder == interfaces.end())
        return RouteError{"Адрес " + source +
                          " не принадлежит ни одному сетевому интерфейсу этого компьютера"};
    // A plan may name both an interface and a source; they must agree, or the run would leave
    // through an interface nobody asked for.
    if (plan.net_interface && *plan.net_interface != holder->name)
        return RouteError{"Адрес " + source + " не принадлежит сетевому интерфейсу " +
                          *plan.net_interface};
    if (auto error = unusable(*holder)) return *error;
    // This search cannot come up empty: the holder was picked by the same comparison.
    const InterfaceAddress address =
        *std::find_if(holder->addresses.begin(), holder->addresses.end(),
                      [&](const InterfaceAddress& own) { return own.text == source; });
    // The family follows the address, not the plan: under Any, an IPv4 source still makes a V4
    // route.
    const IpFamily family = address.v6 ? IpFamily::V6 : IpFamily::V4;
    if (!of_family(address, plan.family))
        return RouteError{"Адрес " + source + " — не адрес " + ip_family_label(plan.family)};
    NetworkInterface tied = *holder;
    tied.addresses = {address};
    return Route{.family = family, .net_interface = std::move(tied)};
}

std::variant<Route, RouteError> tied_to_interface(const RunPlan& plan,
                                                  const std::vector<NetworkInterface>& interfaces) {
    const std::string& name = *plan.net_interface;
    const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                    [&](const NetworkInterface& i) { return i.name == name; });
    if (found == interfaces.end()) return RouteError{"Сетевой интерфейс " + name + " не найден"};
    if (auto error = unusable(*found)) return *error;
    NetworkInterface tied = *found;
    // Of one IPv4, one link-local and one global IPv6 address, Any keeps the IPv4 and the global
    // one, V6 only the global one.
    std::erase_if(tied.addresses, [&](const InterfaceAddress& address) {
        return !of_family(address, plan.family) || link_local(address);
    });
    if (tied.addresses.empty()) {
        const std::string family =
            plan.family == IpFamily::Any ? "" : std::string(" ") + ip_family_label(plan.family);
        return RouteError{"У сетевого интерфейса " + name + " нет адреса" + family};
    }
    // Any stays Any here, as addresses of both families may be left.
    return Route{.family = plan.family, .net_interface = std::move(tied)};
}

}  // namespace

std::variant<Route, RouteError> plan_route(
    const RunPlan& plan, const std::optional<std::vector<NetworkInterface>>& interfaces) {
    // Decided before the list is looked at, so a system that would not list its interfaces does
    // not hinder a plan that names none.
    if (!plan.net_interface && !plan.source) return Route{.family = plan.family};
    // The source is asked about first, since tied_to_source also checks the plan's interface,
    // while tied_to_interface would ignore the source.
    std::variant<Route, RouteError> tied =
        !interfaces   ? RouteError{"Не удалось получить список сетевых интерфейсов"}
        : plan.source ? tied_to_source(plan, *interfaces)
                      : tied_to_interface(plan, *interfaces);
    // Where the user allowed it, an interface that cannot carry the run gives way to the
    // system's route; a source address never does.
    if (std::holds_alternative<RouteError>(tied) && plan.interface_fallback && !plan.source)
        return Route{.family = plan.family};
    return tied;
}

std::optional<ConnectionInfo> connection_at(const std::string& local_address,
                                            const std::vector<NetworkInterface>& interfaces) {
    for (const NetworkInterface& net_interface : interfaces) {
        if (holds(net_interface, local_address))
            return ConnectionInfo{.name = net_interface.name,
                                  .kind = net_interface.kind,
                                  .link_mbps = net_interface.link_mbps,
                                  .local_address = local_address};
    }
    return std::nullopt;
}

}  // namespace mrv
