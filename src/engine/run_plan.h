#pragma once
// What one run measures with, settled by its caller (the window, the command line, the agent)
// from the settings and its own options before the run starts: nothing the run does depends on
// the settings changing under it.

#include <chrono>
#include <optional>

#include "engine/server.h"
#include "settings/run_limits.h"
#include "settings/settings.h"
#include "util/ip_family.h"

namespace mrv {

struct RunPlan {
    std::optional<Server> server;  // nothing: the quickest of the engine's list or the catalogue
    // Of each throughput phase; the engine holds it to the range of run_limits.
    std::chrono::duration<double> phase_length = run_limits::DEFAULT_PHASE;
    // Download connections as asked for; the engine holds each phase to the range of run_limits,
    // and uploads take their share of it.
    int connections = run_limits::DEFAULT_CONNECTIONS;
    IpFamily family = IpFamily::Any;  // of every connection of the run
    // The interface every connection leaves through; nothing: the one the system's routes pick.
    std::optional<std::string> net_interface;
    // The computer's own address every connection binds (and, with it, the interface that holds
    // it); nothing: the interface's (or the route's) own choice.
    std::optional<std::string> source;
    // Whether a `net_interface` that cannot carry the run gives way to the system's route.
    bool interface_fallback = false;
};

// A caller's own choices for one run; what it leaves open comes from the settings.
struct RunChoices {
    std::optional<Server> server;
    std::optional<std::chrono::duration<double>> phase_length;
    std::optional<int> connections;
    std::optional<IpFamily> family;
    std::optional<std::string> net_interface;  // "auto" stands for the system's route
    std::optional<std::string> source;
};

// The plan of a run: the choices, else the `test_seconds`, `threads`, `ip_family`, `interface`
// and `interface_fallback` settings (an interface the caller chose never falls back). A source
// address given leaves the interface to the one that holds it.
RunPlan plan_run(const Settings& settings, const RunChoices& choices = {});

}  // namespace mrv
