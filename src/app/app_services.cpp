#include "app/app_services.h"

#include <iostream>

#include "settings/config.h"
#include "site/api_client.h"
#include "util/version.h"

namespace mrv::app {
namespace {

// The site client and the update manager log technical detail here, the program's log; the
// window shows none of it.
void program_log(const std::string& text) {
    std::cerr << "miravel: " << text << std::endl;
}

}  // namespace

AppServices AppServices::standard(UpdateManager::Environment updates) {
    auto config = std::make_shared<Config>(CONFIG_FOLDER);
    auto site = std::make_shared<ApiClient>(config, program_log);
    auto updater = std::make_shared<UpdateManager>(config, CHANNEL, APP_VERSION, program_log,
                                                   std::move(updates));
    return {std::move(config), std::move(site), std::move(updater), Desktop::standard()};
}

}  // namespace mrv::app
