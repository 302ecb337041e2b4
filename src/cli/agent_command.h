#pragma once
// The commands the site hands the monitoring agent, checked where they arrive:
// {"id": …, "command": "speedtest" | "ping" | …, "params": {…}}.

#include <optional>
#include <string>
#include <vector>

#include "engine/server.h"
#include "util/json.h"

namespace mrv::cli {

enum class CommandKind { Speedtest, Ping, Unknown };

// Where and how to measure; nothing set means the best server of the catalogue, as configured.
struct MeasureParams {
    std::optional<ServerId> server_id;  // a server of the catalogue
    std::optional<Server> server;       // a server given by its address
    std::optional<double> seconds;      // of each phase
    std::optional<int> threads;         // download connections
};

struct AgentCommand {
    Json id;           // as the site sent it, and sent back unchanged
    std::string name;  // as the site sent it
    CommandKind kind = CommandKind::Unknown;
    MeasureParams params;
    // Why the params cannot be used; such a command fails without running.
    std::string error;
};

enum class CommandStatus { Running, Done, Failed };

// "running", "done", "failed": the words the site reads.
const char* status_text(CommandStatus status);

// The commands of a poll reply in their order. Entries that are no object or carry no id (a
// number or a non-empty text) cannot be answered; they are left out and described in `dropped`.
std::vector<AgentCommand> parse_commands(const Json& commands, std::vector<std::string>& dropped);

}  // namespace mrv::cli
