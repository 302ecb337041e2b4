// The monitoring agent: binding a computer to an account (with the user's token or an API key),
// liveness, commands and their results.

#include <thread>

#include "reply.h"
#include "routes.h"
#include "seed.h"

namespace devsite {
namespace {

// Told to agents at registration and after each heartbeat, and also the base of the online window,
// so changing it moves both.
constexpr int HEARTBEAT_SECONDS = 60;

// An agent counts as online up to 180 seconds after it was last seen, three heartbeat intervals,
// so one late or lost heartbeat does not show it as offline. At 181 seconds it is offline.
Json agent_json(const Agent& agent) {
    const bool online = now_s() - agent.last_seen <= 3 * HEARTBEAT_SECONDS;
    return Json{{"id", agent.id},
                {"hostname", agent.hostname},
                {"os_info", agent.os_info},
                {"version", agent.version},
                {"registered_at", site_time(agent.registered_at)},
                {"last_seen", site_time(agent.last_seen)},
                {"online", online}};
}

// A new agent's first job: a speed test, so that a fresh install reports something.
void queue_first_test(const Site& site, const Agent& agent, bool is_new) {
    // Both registration routes pass token != existing as is_new, so a computer that registers
    // again and keeps its token gets no second test.
    if (is_new && !site.options.no_first_command)
        site.store.queue_command(agent.id, "speedtest", R"({"seconds":10})");
}

// Parameters are stored as JSON text and sent as a nested value. Parsing runs with exceptions off,
// and text that does not parse becomes {}, so one bad record cannot break the whole poll reply.
Json command_json(const Command& command) {
    Json params = Json::parse(command.params_json, nullptr, false);
    if (params.is_discarded()) params = Json::object();
    return Json{{"id", command.id},
                {"command", command.type},
                {"params", params},
                {"created_at", site_time(command.created_at)}};
}

// Accepts an id as an integer or as text, so 17 and "17" give the same result. Other types, and
// text that std::stoll rejects or finds out of range, give 0. Callers do not test for 0 but pass
// it to the same lookup as any other id.
std::int64_t command_id_of(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) {
        try {
            return std::stoll(value.get<std::string>());
        } catch (...) {
        }
    }
    return 0;
}

// Serves the whole agent API for both GET and POST. The order matters: registration is handled
// before the token check because a new agent has no token yet, and everything after that check can
// rely on a known agent.
void handle_monitor(Site& site, const httplib::Request& req, httplib::Response& res) {
    // Sleeping comes before every check, so error replies, the 503 included, are delayed too. The
    // thread serving the request is held meanwhile.
    std::this_thread::sleep_for(site.store.agent_delay());
    if (site.store.outage()) return send_error(res, 503, "Service unavailable");
    const std::string action = req.get_param_value("action");
    if (action == "register") {
        if (req.method != "POST") return send_error(res, 405, "Method not allowed");
        // Here the account comes from an API key, not from the bearer token that the mobile
        // registration route asks for.
        const auto user = site.store.user_for_api_key(req.get_header_value("X-API-KEY"));
        if (!user) return send_error(res, 403, "Недействительный API-ключ");
        // A missing or malformed body counts as {} and registration goes on, whereas the mobile
        // route answers 400.
        const auto body = body_object(req).value_or(Json::object());
        const std::string existing = text_field(body, "existing_token");
        std::string token;
        // The call fills token, its last argument, so the comparison with existing and the reply
        // must come after it.
        const Agent agent =
            site.store.bind_agent(user->id, existing, text_field(body, "hostname"),
                                  text_field(body, "os_info"), text_field(body, "version"), token);
        queue_first_test(site, agent, token != existing);
        return send_json(res, 200,
                         Json{{"success", true},
                              {"agent_id", agent.id},
                              {"agent_token", token},
                              {"heartbeat_interval", HEARTBEAT_SECONDS}});
    }
    // Names are checked before methods, so an unknown action gets 400 whatever the method.
    if (action != "heartbeat" && action != "poll-commands" && action != "report-result" &&
        action != "command-status")
        return send_error(res, 400, "Unknown action");
    // Polling must be a GET and the other three actions must not be. A GET heartbeat gives false
    // != true and a POST poll gives true != false; both are answered 405.
    if ((action == "poll-commands") != (req.method == "GET"))
        return send_error(res, 405, "Method not allowed");

    const auto agent = site.store.agent_for_token(req.get_header_value("X-AGENT-TOKEN"), true);
    // The refusal switch gives the same answer as an unknown token, so an agent cannot tell them
    // apart. Registration above does not look at the switch: an agent can still obtain a token
    // while it is on, only to have it refused here.
    if (!agent || site.store.refusing_tokens()) return send_error(res, 401, "Invalid agent token");
    // Polls normally carry no body, so its absence is no error here; the actions that need fields
    // check for them below.
    const auto body = body_object(req).value_or(Json::object());

    if (action == "heartbeat") {
        // The whole body is stored as text, including fields this code does not know. A heartbeat
        // without a body records {}.
        site.store.record_heartbeat(agent->id, body.dump());
        return send_json(res, 200,
                         Json{{"success", true},
                              {"server_time", now_s()},
                              {"next_heartbeat", HEARTBEAT_SECONDS}});
    }
    if (action == "poll-commands") {
        // Starts as an array so that a poll with nothing pending answers [] and not null.
        Json commands = Json::array();
        for (const auto& command : site.store.take_pending_commands(agent->id))
            commands.push_back(command_json(command));
        return send_json(res, 200, Json{{"success", true}, {"commands", commands}});
    }
    if (action == "report-result") {
        const auto dl = body.find("dl");
        const auto ul = body.find("ul");
        // Both speeds are needed for a measurement. A body with dl and ping but no ul is handled
        // as ping-only, and one with dl alone is refused.
        const bool speeds =
            dl != body.end() && dl->is_number() && ul != body.end() && ul->is_number();
        const auto ping = body.find("ping");
        // A ping-only report is kept for the agent but is no measurement of the account.
        if (!speeds) {
            if (ping == body.end() || !ping->is_number())
                return send_error(res, 400, "dl and ul, or ping, are required");
            site.store.add_report(agent->id, body.dump());
            return send_json(res, 200, Json{{"success", true}});
        }
        // A full report is stored twice: raw for the agent here, and as a measurement of the
        // account below.
        site.store.add_report(agent->id, body.dump());
        Measurement m;
        // The account is the one the agent is bound to; nothing in the body can choose another.
        m.user_id = agent->user_id;
        m.download = dl->get<double>();
        m.upload = ul->get<double>();
        m.ping = number_field(body, "ping");
        m.jitter = number_field(body, "jitter");
        // Kept as JSON text so that a number and a string stay distinct. An absent id becomes the
        // text null, which the history route can parse back.
        m.server_id = body.value("server_id", Json()).dump();
        m.device_name = agent->hostname;
        m.network_type = text_field(body, "network_type");
        m.source = "agent";
        // Provider and city are derived from the address the request came from, not from the
        // report.
        const GeoAnswer geo = geo_for(req.remote_addr);
        m.provider = geo.provider_name;
        m.city = geo.city;
        const std::int64_t id = site.store.save_measurement(m);
        return send_json(res, 200, Json{{"success", true}, {"measurement_id", id}});
    }
    // command-status
    const auto status = body.find("status");
    const std::int64_t id = command_id_of(body.value("command_id", Json()));
    if (status == body.end() || !status->is_string() || status->get<std::string>().empty())
        return send_error(res, 400, "status is required");
    const std::string error = text_field(body, "error").substr(0, 500);
    // An empty string means that no result was sent, while an explicit null is stored as the text
    // null. The development listing relies on that difference.
    const std::string result = body.contains("result") ? body["result"].dump() : "";
    if (!site.store.update_command(agent->id, id, status->get<std::string>(), error, result))
        return send_error(res, 404, "Command not found");
    send_json(res, 200, Json{{"success", true}});
}

}  // namespace

void add_agent_routes(httplib::Server& server, Site& site) {
    // Does the same binding as the register action of the monitor API, but for a signed-in user,
    // and it can also hand out the account's API key.
    server.Post(MOBILE + "agent/register",
                [&site](const httplib::Request& req, httplib::Response& res) {
                    const auto user = require_user(site.store, req, res);
                    if (!user) return;
                    const auto body = body_object(req);
                    if (!body) return send_error(res, 400, "Некорректный запрос");
                    // The monitor API calls this field existing_token. Clients use both names, so
                    // neither can be renamed alone.
                    const std::string existing = text_field(*body, "existing_agent_token");
                    std::string token;
                    const Agent agent = site.store.bind_agent(
                        user->id, existing, text_field(*body, "hostname"),
                        text_field(*body, "os_info"), text_field(*body, "version"), token);
                    queue_first_test(site, agent, token != existing);
                    Json reply{{"success", true}, {"agent_id", agent.id}, {"agent_token", token}};
                    // The key is shown once, when it is issued; later registrations keep the stored
                    // one.
                    if (const auto key = site.store.ensure_api_key(user->id))
                        reply["api_key"] = *key;
                    reply["user"] = Json{{"name", user->name}, {"email", user->email}};
                    send_json(res, 200, reply);
                });

    server.Get(MOBILE + "agent/overview",
               [&site](const httplib::Request& req, httplib::Response& res) {
                   const auto user = require_user(site.store, req, res);
                   if (!user) return;
                   Json agents = Json::array();
                   int online = 0;
                   for (const auto& agent : site.store.agents_of(user->id)) {
                       agents.push_back(agent_json(agent));
                       // Counts the flag just built instead of computing it again, so the total
                       // agrees with the list even if the clock ticks in between.
                       if (agents.back()["online"].get<bool>()) ++online;
                   }
                   send_json(res, 200,
                             Json{{"success", true},
                                  {"agents", agents},
                                  {"total", agents.size()},
                                  {"online", online},
                                  {"has_api_key", !user->api_key_digest.empty()}});
               });

    // Lets a signed-in user hand one of their agents a job, as the site's dashboard does.
    server.Post(MOBILE + "agent/command",
                [&site](const httplib::Request& req, httplib::Response& res) {
                    const auto user = require_user(site.store, req, res);
                    if (!user) return;
                    const auto body = body_object(req);
                    if (!body) return send_error(res, 400, "Некорректный запрос");
                    // The helper for command ids is reused, so an agent id may also be a number or
                    // text.
                    const std::int64_t agent_id = command_id_of(body->value("agent_id", Json()));
                    // Queueing takes only an agent id and no user, so ownership has to be settled
                    // first. Another user's agent and one that does not exist get the same 404.
                    bool mine = false;
                    for (const auto& agent : site.store.agents_of(user->id))
                        mine = mine || agent.id == agent_id;
                    if (!mine) return send_error(res, 404, "Агент не найден");
                    std::string type = text_field(*body, "command");
                    // Only a missing command falls back to the speed test; any other name is
                    // queued as given.
                    if (type.empty()) type = "speedtest";
                    const Json params = body->value("params", Json::object());
                    const std::int64_t id = site.store.queue_command(agent_id, type, params.dump());
                    send_json(res, 200, Json{{"success", true}, {"command_id", id}});
                });

    // One path is registered for both methods, and handle_monitor decides by the action parameter
    // which method is right.
    server.Get("/cli_monitor_api.php",
               [&site](const httplib::Request& req, httplib::Response& res) {
                   handle_monitor(site, req, res);
               });
    server.Post("/cli_monitor_api.php",
                [&site](const httplib::Request& req, httplib::Response& res) {
                    handle_monitor(site, req, res);
                });
}

}  // namespace devsite
