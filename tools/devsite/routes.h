#pragma once
// The site's routes, one function per area. Each adds its handlers to the server.

#include <string>

#include "http.h"
#include "options.h"
#include "release.h"
#include "store.h"

namespace devsite {

// What the handlers share; it outlives the server.
struct Site {
    Store& store;
    const Options& options;
    const Releases& releases;
    std::string public_url;  // https origin clients reach this site under
};

inline const std::string MOBILE = "/api/mobile/";

void add_account_routes(httplib::Server& server, Site& site);
void add_measurement_routes(httplib::Server& server, Site& site);
void add_provider_routes(httplib::Server& server, Site& site);
void add_catalogue_routes(httplib::Server& server, Site& site);
void add_agent_routes(httplib::Server& server, Site& site);
// Development routes that drive an agent: keys, commands, and what the agent sent back.
void add_agent_dev_routes(httplib::Server& server, Site& site);
void add_update_routes(httplib::Server& server, Site& site);
void add_test_endpoints(httplib::Server& server, Site& site);

}  // namespace devsite
