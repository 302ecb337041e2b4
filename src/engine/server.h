#pragma once
// A test server: one of the site's catalogue, or one given by its address.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_events.h"

namespace mrv {

// The catalogue's id of a server kept exactly as the site sent it (a number, a text or null): its
// JSON text, so that the site gets back the very value it gave.
struct ServerId {
    std::string json = "null";
    bool operator==(const ServerId&) const = default;
};

struct Server {
    ServerId id;
    std::string name;
    std::string address;  // the base address its endpoints live under
    // The endpoints under `address`; empty for the server's standard ones.
    std::string download_path;
    std::string upload_path;
    std::string ping_path;
    std::string sponsor;
    std::string sponsor_url;
    bool operator==(const Server&) const = default;
};

// The server a search chose, with the ping and jitter it measured there.
struct ChosenServer {
    Server server;
    PingResult latency;
};

// Why a catalogue that came empty is empty; None: the site listed no servers.
enum class CatalogueFault {
    None,
    Unreachable,  // no answer from the site
    BadReply,     // an answer that is not the catalogue (not JSON)
    Refused,      // an answer with an error status
};

// The server catalogue, and why it is empty when it is (in Russian, for the status line).
struct ServerCatalogue {
    std::vector<Server> servers;
    std::string problem;
    CatalogueFault fault = CatalogueFault::None;
};

// Fetches the server catalogue for a run that was given no server; texts it logs reach the user.
// A set `stop` (the run was cancelled) ends the fetch at once.
using ServerLoader = std::function<ServerCatalogue(
    const std::string& api_key, const std::function<void(const std::string&)>& log,
    const std::atomic<bool>& stop)>;

}  // namespace mrv
