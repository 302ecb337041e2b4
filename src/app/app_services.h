#pragma once
// What the window works with: the settings store, the site client, the updater and the desktop's
// prompts. The program's main builds the standard ones; tests build them against their own site
// and answer the prompts themselves.

#include <memory>

#include "app/desktop.h"
#include "app/program.h"
#include "update/update_manager.h"

namespace mrv {
class ApiClient;
class Config;
}  // namespace mrv

namespace mrv::app {

struct AppServices {
    std::shared_ptr<Config> config;
    std::shared_ptr<ApiClient> site;
    std::shared_ptr<UpdateManager> updater;
    Desktop desktop;

    // The program's own: its settings folder, the site it was built for, the update channel.
    // `updates` says where the updater looks instead, for tests.
    static AppServices standard(UpdateManager::Environment updates = {});
};

}  // namespace mrv::app
