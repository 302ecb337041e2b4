#include "app/app_services.h"

#include "settings/config.h"
#include "site/api_client.h"
#include "util/version.h"

namespace mrv::app {
AppServices AppServices::standard(UpdateManager::Environment updates) {
    auto config = std::make_shared<Config>(CONFIG_FOLDER);
    // Both log their technical detail into the program's log; the window shows none of it.
    auto site = std::make_shared<ApiClient>(config);
    auto updater =
        std::make_shared<UpdateManager>(config, CHANNEL, APP_VERSION, nullptr, std::move(updates));
    return {std::move(config), std::move(site), std::move(updater), Desktop::standard()};
}

}  // namespace mrv::app
