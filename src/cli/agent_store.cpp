#include "cli/agent_store.h"

#include <filesystem>
#include <system_error>

#include "settings/settings.h"
#include "util/paths.h"

namespace mrv::cli {

std::shared_ptr<Config> open_agent_store(bool& moved) {
    moved = false;
    auto config = std::make_shared<Config>(AGENT_FOLDER);
    Settings agent(config);
    std::error_code error;
    // A computer where the desktop program never ran gets no folder of it from the agent.
    if (!agent.agent_token().empty() ||
        !std::filesystem::exists(app_data_base() / DESKTOP_FOLDER / "config.json", error))
        return config;
    auto desktop_config = std::make_shared<Config>(DESKTOP_FOLDER);
    Settings desktop(desktop_config);
    if (desktop.agent_token().empty()) return config;
    agent.set_agent_binding({.api_key = desktop.api_key(),
                             .agent_token = desktop.agent_token(),
                             .agent_id = desktop.agent_id()});
    // Only once the agent's keyring entries hold does the desktop store let go of them.
    if (!config->flush_credentials()) return config;
    desktop.set_agent_binding({.api_key = desktop.api_key(), .agent_token = "", .agent_id = ""});
    desktop_config->flush_credentials();
    moved = true;
    return config;
}

}  // namespace mrv::cli
