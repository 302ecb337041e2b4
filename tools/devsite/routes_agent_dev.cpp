// Development routes for driving a monitoring agent end to end, as the site's dashboard would:
// an API key for a fresh account, commands queued (or offered again), and everything the agent
// sent back — heartbeats, statuses and results. They exist only on this stand-in.

#include "crypto.h"
#include "reply.h"
#include "routes.h"

namespace devsite {
namespace {

const std::string DEV = "/dev/agent/";

Json parsed_or_empty(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json::object() : value;
}

Json agent_dev_json(const Agent& agent) {
    Json reports = Json::array();
    for (const auto& report : agent.reports_json) reports.push_back(parsed_or_empty(report));
    return Json{{"id", agent.id},
                {"user_id", agent.user_id},
                {"hostname", agent.hostname},
                {"version", agent.version},
                {"revoked", agent.token_digest.empty()},
                {"info", parsed_or_empty(agent.last_info_json)},
                {"reports", reports}};
}

Json command_dev_json(const Command& command) {
    return Json{
        {"id", command.id},
        {"command", command.type},
        {"params", parsed_or_empty(command.params_json)},
        {"status", command.status},
        {"statuses", command.reported},
        {"error", command.error},
        {"result", command.result_json.empty() ? Json() : parsed_or_empty(command.result_json)}};
}

std::int64_t agent_id_of(const Json& body) {
    const auto id = body.find("agent_id");
    return id != body.end() && id->is_number_integer() ? id->get<std::int64_t>() : 0;
}

}  // namespace

void add_agent_dev_routes(httplib::Server& server, Site& site) {
    // A new account with an API key, returned once.
    server.Post(DEV + "api-key", [&site](const httplib::Request&, httplib::Response& res) {
        const std::string email = "agent-" + random_token(6) + "@dev.local";
        const std::string password = random_token(12);
        site.store.register_user("Агент", email, password);
        const auto user = site.store.authenticate(email, password);
        const auto key = user ? site.store.ensure_api_key(user->id) : std::nullopt;
        if (!key) return send_error(res, 500, "no key issued");
        send_json(res, 200, Json{{"success", true}, {"user_id", user->id}, {"api_key", *key}});
    });

    // Every agent with its last heartbeat's info and the results it reported.
    server.Get(DEV + "list", [&site](const httplib::Request&, httplib::Response& res) {
        Json agents = Json::array();
        for (const auto& agent : site.store.all_agents()) agents.push_back(agent_dev_json(agent));
        send_json(res, 200, Json{{"success", true}, {"agents", agents}});
    });

    // {"agent_id", "command", "params"} queues a command, {"count": N} as many copies of it
    // (the last one's id is returned); {"agent_id", "id"} offers an existing one again.
    server.Post(DEV + "command", [&site](const httplib::Request& req, httplib::Response& res) {
        const auto body = body_object(req);
        if (!body) return send_error(res, 400, "a JSON object is required");
        const std::int64_t agent_id = agent_id_of(*body);
        const auto again = body->find("id");
        if (again != body->end()) {
            if (!again->is_number_integer() ||
                !site.store.requeue_command(agent_id, again->get<std::int64_t>()))
                return send_error(res, 404, "Command not found");
            return send_json(res, 200, Json{{"success", true}, {"command_id", *again}});
        }
        const std::string command = text_field(*body, "command");
        if (command.empty()) return send_error(res, 400, "command is required");
        const Json params = body->value("params", Json::object());
        constexpr std::int64_t MOST_AT_ONCE = 100000;
        const Json count = body->value("count", Json(1));
        if (!count.is_number_integer() || count.get<std::int64_t>() < 1 ||
            count.get<std::int64_t>() > MOST_AT_ONCE)
            return send_error(res, 400, "count must be a whole number from 1 to 100000");
        std::int64_t id = 0;
        for (std::int64_t i = 0; i < count.get<std::int64_t>(); ++i)
            id = site.store.queue_command(agent_id, command, params.dump());
        send_json(res, 200, Json{{"success", true}, {"command_id", id}});
    });

    server.Get(DEV + "commands", [&site](const httplib::Request& req, httplib::Response& res) {
        const std::int64_t agent_id = int_param(req, "agent_id", 0, 0, 1 << 30);
        Json commands = Json::array();
        for (const auto& command : site.store.commands_of(agent_id))
            commands.push_back(command_dev_json(command));
        send_json(res, 200, Json{{"success", true}, {"commands", commands}});
    });

    server.Post(DEV + "revoke", [&site](const httplib::Request& req, httplib::Response& res) {
        const auto body = body_object(req);
        if (!body || !site.store.revoke_agent_token(agent_id_of(*body)))
            return send_error(res, 404, "Agent not found");
        send_json(res, 200, Json{{"success", true}});
    });

    // {"on": true|false}: a switch of the store, set by `set`.
    const auto add_switch = [&server, &site](const std::string& name, void (Store::*set)(bool)) {
        server.Post(DEV + name, [&site, set](const httplib::Request& req, httplib::Response& res) {
            const auto body = body_object(req);
            if (!body || !body->contains("on") || !(*body)["on"].is_boolean())
                return send_error(res, 400, "on is required");
            (site.store.*set)((*body)["on"].get<bool>());
            send_json(res, 200, Json{{"success", true}});
        });
    };
    // The monitoring agent's API is down (503) while on.
    add_switch("outage", &Store::set_outage);
    // Every agent token, a fresh one too, is refused (401) while on.
    add_switch("refuse-tokens", &Store::set_refusing_tokens);

    // {"ms": N}: every call of the agent API is answered N ms late (0 to 60000).
    server.Post(DEV + "delay", [&site](const httplib::Request& req, httplib::Response& res) {
        constexpr std::int64_t LONGEST_MS = 60000;
        const auto body = body_object(req);
        const Json ms = body ? body->value("ms", Json()) : Json();
        if (!ms.is_number_integer() || ms.get<std::int64_t>() < 0 ||
            ms.get<std::int64_t>() > LONGEST_MS)
            return send_error(res, 400, "ms must be a whole number from 0 to 60000");
        site.store.set_agent_delay(std::chrono::milliseconds(ms.get<std::int64_t>()));
        send_json(res, 200, Json{{"success", true}});
    });
}

}  // namespace devsite
