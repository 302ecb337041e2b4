// The catalogue of test servers: the mobile route, and the public API that clients fall back to.

#include "reply.h"
#include "routes.h"
#include "seed.h"

namespace devsite {

namespace {

const char* const MAINTENANCE = "Каталог серверов на обслуживании";

}  // namespace

void add_catalogue_routes(httplib::Server& server, Site& site) {
    server.Get(MOBILE + "servers", [&site](const httplib::Request&, httplib::Response& res) {
        if (site.store.catalogue_outage()) return send_error(res, 503, MAINTENANCE);
        const Json servers = site.options.empty_primary
                                 ? Json::array()
                                 : catalogue_entries(site.options.test_servers, site.public_url,
                                                     site.options.list_self);
        send_json(res, 200, Json{{"success", true}, {"servers", servers}});
    });

    // The public API answers with a bare list. A key is optional, but one that is sent must be
    // a key this site issued.
    server.Get("/api.php", [&site](const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.get_param_value("action");
        if (action != "get-servers") return send_error(res, 400, "Unknown action");
        if (site.store.catalogue_outage()) return send_error(res, 503, MAINTENANCE);
        std::string key = req.get_header_value("X-API-KEY");
        if (key.empty()) key = req.get_param_value("api_key");
        if (!key.empty() && !site.store.user_for_api_key(key))
            return send_error(res, 403, "Недействительный API-ключ");
        send_json(
            res, 200,
            catalogue_entries(site.options.test_servers, site.public_url, site.options.list_self));
    });

    // A development switch (only on this stand-in): {"on": true|false}.
    server.Post("/dev/catalogue/outage",
                [&site](const httplib::Request& req, httplib::Response& res) {
                    const Json body = Json::parse(req.body, nullptr, false);
                    if (!body.is_object() || !body.contains("on") || !body["on"].is_boolean())
                        return send_error(res, 400, "on is required");
                    site.store.set_catalogue_outage(body["on"].get<bool>());
                    send_json(res, 200, Json{{"success", true}});
                });
}

}  // namespace devsite
