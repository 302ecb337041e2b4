#pragma once
// The command line's work against the site: the server catalogue and the monitoring agent.

#include <memory>
#include <string>
#include <vector>

#include "engine/server.h"
#include "settings/config.h"

namespace mrv::cli {

// One line per server record: id, name, sponsor, address, separated by tabs.
std::string server_table(const std::vector<Server>& records);

// "--list": prints the catalogue (the records as JSON with `json`); the exit status.
int list_servers(const std::shared_ptr<Config>& config, const std::string& site, bool json);

// "agent register|heartbeat|poll"; the exit status.
int agent_register(const std::shared_ptr<Config>& config, const std::string& site,
                   const std::string& api_key);
int agent_heartbeat(const std::shared_ptr<Config>& config, const std::string& site);
int agent_poll(const std::shared_ptr<Config>& config, const std::string& site);

}  // namespace mrv::cli
