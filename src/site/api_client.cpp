/*
 * Talks to the site for the user's account, the server catalogue and the monitoring agent, and
 * stores the tokens it is given through Settings. Calls that carry the user's session go through
 * request and send_request, which add the stored token and, after a 401, refresh it and try once
 * more; agent calls and the public catalogue build their own headers. Both ways meet in send,
 * which applies the stop flag and the time limit and logs transport failures with secrets removed.
 * A call that got no answer is reported with status 0 and an error text, not by an exception.
 * Refreshes run one at a time under lock_.
 */
#include "site/api_client.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "net/url.h"
#include "site/server_json.h"
#include "site/site_url.h"
#include "util/ascii.h"
#include "util/json_text.h"
#include "util/log.h"
#include "util/percent_encoding.h"
#include "util/secret_text.h"
#include "util/utf8.h"

namespace mrv {
namespace {

const char* const NO_CONNECTION = "Нет связи с сервером: ";
const char* const FALLBACK_FAILED = "Список серверов (резервный путь): ";
constexpr std::chrono::milliseconds AGENT_TIMEOUT = std::chrono::seconds(20);
constexpr std::chrono::milliseconds AGENT_REGISTER_TIMEOUT = std::chrono::seconds(25);
constexpr std::chrono::milliseconds SAVE_TIMEOUT = std::chrono::seconds(20);

// A registration "succeeded" without a token would leave the agent unable to call at all.
constexpr const char* NO_AGENT_TOKEN = "сайт не выдал токен агента";

// A refresh that the site refused for good: the session is over.
bool ends_session(int status) {
    // Status 0 (no answer) and server errors such as 500 or 503 do not count, so a passing fault
    // does not cost the user the stored tokens.
    return status == 401 || status == 403;
}

// The program's log takes what no logger of the caller's own does.
void log_site(const std::string& text) {
    log_entry(LogCategory::Site, LogLevel::Warning, text);
}

bool is_true(const Json& object, const char* key) {
    if (!object.is_object()) return false;
    // Strict on purpose of the type: the number 1 or the text "true" is not success. The boolean
    // check has to come before get<bool>(), which throws on other types.
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The body's JSON object; anything else (not JSON, or JSON of another kind) is an empty one.
Json object_or_empty(const std::string& body) {
    // With exceptions turned off, a body that does not parse comes back as a discarded value. That
    // is no object either, so one check covers both cases.
    Json parsed = Json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : Json::object();
}

std::vector<std::pair<std::string, std::string>> default_headers() {
    return {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
}

std::string without_query(const std::string& url) {
    // Keeps addresses fit for the log, since the query may hold an API key:
    // "host/api?action=x&api_key=k" becomes "host/api". Without a "?" find returns npos and the
    // whole address stays.
    return url.substr(0, url.find('?'));
}

// A catalogue value counts as absent when it is missing, null, false, zero or an empty text.
std::optional<std::string> catalogue_text(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return std::nullopt;
    // Only false, zero and the empty text are dropped here; other values are turned into text, so
    // a numeric name 7 is kept as a name.
    if (it->is_boolean() && !it->get<bool>()) return std::nullopt;
    if (it->is_number() && it->get<double>() == 0.0) return std::nullopt;
    if (it->is_string() && it->get_ref<const std::string&>().empty()) return std::nullopt;
    return json_text(*it);
}

// Zero and false are not blank: they are real results and must reach the site. Null, "", {} and []
// count as nothing to send.
bool blank_json(const std::optional<Json>& value) {
    if (!value || value->is_null()) return true;
    if (value->is_string()) return value->get_ref<const std::string&>().empty();
    return (value->is_object() || value->is_array()) && value->empty();
}

}  // namespace

// An empty logger is replaced by the program's log, so callers that pass none still leave a trace
// of failed requests.
ApiClient::ApiClient(std::shared_ptr<Config> config, Logger log, std::optional<std::string> site)
    : settings_(std::move(config)),
      log_(log ? std::move(log) : Logger(log_site)),
      site_(std::move(site)) {}

std::string ApiClient::redact(std::string text, const std::string& extra) const {
    // The extra value is for a secret that is not in the settings, or not yet, such as a key the
    // user has just typed. Stored credentials are read again on each call, so a token replaced by
    // a refresh is covered from then on.
    std::vector<std::string> secrets{extra};
    for (std::string& secret : settings_.secrets()) secrets.push_back(std::move(secret));
    // Very short values would mangle ordinary words and protect nothing.
    std::erase_if(secrets,
                  [](const std::string& secret) { return secret.size() < LOG_SECRET_CHARS; });
    return without_secrets(std::move(text), secrets);
}

void ApiClient::log_text(const std::string& text, const std::string& secret) const {
    if (!log_) return;
    try {
        log_(redact(text, secret));
    } catch (...) {
        // A failing logger must not turn into a failed request.
    }
}

void ApiClient::notice_text(const std::string& text) const {
    // Without a notice receiver the text goes to the ordinary log, which redacts it itself.
    if (!notice_) return log_text(text);
    try {
        notice_(redact(text));
    } catch (...) {
        // As for the logger: never a reason to fail a request.
    }
}

HttpResponse ApiClient::send(HttpRequest request, const std::string& secret) {
    // Without a usable site address nothing is sent; the caller gets the reason the address could
    // not be resolved in the same field as a transport error.
    if (site().empty()) {
        HttpResponse refused;
        refused.error = site_.resolved().error;
        return refused;
    }
    const std::string method = request.method;
    const std::string where = without_query(request.url);
    // Every call to the site may carry a secret: a token, a key or a password.
    request.same_origin = true;
    request.stop = stop_;
    // The limit can only shorten a request's own deadline: with 20 seconds on the request and a
    // limit 5 seconds away, 5 remain; a later limit changes nothing.
    if (call_limit_) request.deadline = std::min(request.deadline, *call_limit_);
    HttpResponse response = session_.send(request);
    if (!response.received) {
        // Redacted in the response as well as in the log, because callers pass this text on in
        // their replies and messages.
        response.error = redact(response.error, secret);
        log_text(method + " " + where + ": " + response.error, secret);
    }
    return response;
}

ApiReply ApiClient::send_request(const std::string& method, const std::string& url,
                                 const RequestOptions& options) {
    HttpRequest http{method, url, default_headers(), std::nullopt, options.timeout};
    // No token in the options means the stored one; an empty token means none at all, and then no
    // Authorization header is sent. The refresh call depends on that difference.
    const std::string token = options.token ? *options.token : settings_.jwt();
    if (!token.empty()) http.headers.emplace_back("Authorization", "Bearer " + token);
    if (options.json_body) {
        http.body = json_output(*options.json_body);
        http.headers.emplace_back("Content-Type", "application/json");
    }
    const HttpResponse response = send(std::move(http), token);
    if (!response.received) return {0, {{"error", std::string(NO_CONNECTION) + response.error}}};

    ApiReply reply = reply_of(response.status, response.body);
    // Without a stored refresh token there is nothing to renew, and the 401 goes back to the
    // caller as it is.
    if (reply.status == 401 && options.retry_auth && !settings_.refresh_token().empty()) {
        // The token that was actually sent goes along, so that refresh_after can tell whether
        // another thread has replaced it in the meantime.
        const std::optional<ApiReply> failed = refresh_after(token);
        if (!failed) {
            RequestOptions again = options;
            // Turning the retry off limits this to one repeat: a second 401 is returned and not
            // refreshed again. Resetting the token makes the repeat read the newly stored one from
            // the settings.
            again.retry_auth = false;
            again.token.reset();
            return send_request(method, url, again);
        }
        // The site could not refresh just now (an outage, not a refusal): the session stays,
        // and the caller learns what happened rather than that it was signed out.
        if (failed->status != 200 && !ends_session(failed->status)) return *failed;
    }
    return reply;
}

std::optional<ApiReply> ApiClient::refresh_after(const std::string& sent_token) {
    // try_refresh takes the same lock again on this thread, so lock_ must be of a kind that its
    // owner can lock twice. Holding it across the comparison and the refresh keeps a second thread
    // from comparing against a token that is about to be replaced.
    std::lock_guard lock(lock_);
    // Several threads can be turned away with the same expired token at once. The first one
    // refreshes; the others find a different token stored by then and simply try it, instead of
    // spending the refresh token that the first refresh has just replaced.
    const std::string current = settings_.jwt();
    if (!current.empty() && current != sent_token) return std::nullopt;
    return try_refresh();
}

ApiReply ApiClient::request(const std::string& method, const std::string& route,
                            std::optional<Json> json_body, std::chrono::milliseconds timeout) {
    // Leading slashes are dropped, so "/servers" and "servers" reach the same address; a route of
    // slashes alone leaves an empty tail.
    const auto start = route.find_first_not_of('/');
    const std::string tail = start == std::string::npos ? std::string() : route.substr(start);
    return send_request(
        method, api_mobile() + "/" + tail,
        {.json_body = std::move(json_body), .token = std::nullopt, .timeout = timeout});
}

AccountOutcome ApiClient::login(const std::string& email, const std::string& password) {
    // Registered before the request goes out, so that the password is already masked when anything
    // about the call is logged.
    mask_in_log(password);
    const auto [status, reply] =
        request("POST", "auth/login", Json{{"email", email}, {"password", password}}, TIMEOUT);
    const std::string token = json_member_text(reply, "token");
    if (status == 200 && !token.empty()) {
        // The check comes first because reply is const here, and operator[] on a const JSON object
        // must not be used with a key that is not there.
        const Json user = reply.contains("user") ? reply["user"] : Json();
        std::string user_email = json_member_text(user, "email");
        // Stored only after a 200 with a token, so a failed sign-in leaves the former account as
        // it was. If the site names no address, the one the user typed is kept.
        settings_.set_account({.jwt = token,
                               .refresh_token = json_member_text(reply, "refresh_token"),
                               .user_name = json_member_text(user, "name"),
                               .user_email = user_email.empty() ? email : user_email});
        return {true, ""};
    }
    const std::string error = json_member_text(reply, "error");
    return {false, error.empty() ? "Не удалось войти" : redact(error, password)};
}

AccountOutcome ApiClient::register_account(const std::string& name, const std::string& email,
                                           const std::string& password, bool agree) {
    mask_in_log(password);
    const auto [status, reply] = request(
        "POST", "auth/register",
        Json{{"name", name}, {"email", email}, {"password", password}, {"agree_terms", agree}},
        TIMEOUT);
    // Both the status and the flag must agree. Nothing is stored: registering does not sign the
    // user in, which takes a call to login.
    if (status == 200 && is_true(reply, "success")) {
        const std::string message = json_member_text(reply, "message");
        return {true, message.empty() ? "Регистрация успешна" : redact(message, password)};
    }
    const std::string error = json_member_text(reply, "error");
    return {false, error.empty() ? "Ошибка регистрации" : redact(error, password)};
}

bool ApiClient::refresh() {
    // try_refresh returns the failure, so an empty result is the success.
    return !try_refresh();
}

std::optional<ApiReply> ApiClient::try_refresh() {
    // Held during the network call, too: other threads that need a refresh wait here or in
    // refresh_after until the new tokens are stored.
    std::lock_guard lock(lock_);
    const std::string used = settings_.refresh_token();
    if (used.empty()) return ApiReply{401, {{"error", "no refresh token"}}};
    // The empty token keeps the expired one out of the headers, and with retry_auth off a 401 to
    // this call cannot start another refresh from within itself.
    const auto [status, reply] = send_request(
        "POST", api_mobile() + "/auth/refresh",
        {.json_body = Json{{"refresh_token", used}}, .token = "", .retry_auth = false});
    const std::string token = json_member_text(reply, "token");
    if (status == 200 && !token.empty()) {
        const Json user = reply.contains("user") ? reply["user"] : Json();
        const std::string fresh = json_member_text(reply, "refresh_token");
        const std::string name = json_member_text(user, "name");
        const std::string email = json_member_text(user, "email");
        // What the site leaves out keeps its former value: the refresh token just used stays valid
        // for the next time if no new one came, and the name and address are not blanked by a
        // reply that carries only tokens.
        settings_.set_account({.jwt = token,
                               .refresh_token = fresh.empty() ? used : fresh,
                               .user_name = name.empty() ? settings_.user_name() : name,
                               .user_email = email.empty() ? settings_.user_email() : email});
        return std::nullopt;
    }
    // Only the refresh's own refusal ends the session; an outage or a garbled reply keeps it.
    if (ends_session(status)) settings_.clear_tokens();
    return ApiReply{status, reply};
}

void ApiClient::logout_local() {
    settings_.clear_account();
}

// --- catalogue and site data ---------------------------------------------------------------------

Outcome<Profile> ApiClient::profile() {
    return outcome_of<Profile>(request("GET", "auth/profile"),
                               [](const Json& reply) { return reply.get<Profile>(); });
}

Outcome<std::vector<HistoryEntry>> ApiClient::history(long long limit, long long page) {
    return outcome_of<std::vector<HistoryEntry>>(
        request("GET", "measurement/history?limit=" + std::to_string(limit) +
                           "&page=" + std::to_string(page)),
        history_entries);
}

Outcome<ProfileSummary> ApiClient::stats(long long days) {
    return outcome_of<ProfileSummary>(
        request("GET", "measurement/stats?period=" + std::to_string(days)),
        [](const Json& reply) { return reply.get<ProfileSummary>(); });
}

Outcome<ProviderRanking> ApiClient::providers(long long limit, const std::string& city,
                                              ProviderNetwork network) {
    std::string route =
        "providers/top?limit=" + std::to_string(limit) + "&type=" + network_name(network);
    // An empty city means no filter and leaves the parameter out; otherwise it is percent-encoded,
    // as city names can hold spaces and letters that a query may not.
    if (!city.empty()) route += "&city=" + percent_encode_keep_slash(city);
    return outcome_of<ProviderRanking>(request("GET", route), provider_ranking_from_json);
}

Outcome<ProviderDetail> ApiClient::provider_detail(long long provider_id) {
    return outcome_of<ProviderDetail>(
        request("GET", "providers/detail?id=" + std::to_string(provider_id)),
        provider_detail_from_json);
}

Outcome<std::vector<std::string>> ApiClient::cities(ProviderNetwork network) {
    const std::string type = network_name(network);
    // The same value is sent under both parameter names.
    return outcome_of<std::vector<std::string>>(
        request("GET", "providers/cities?type=" + type + "&network_type=" + type),
        city_names_from_json);
}

Outcome<Geo> ApiClient::geo_city() {
    return outcome_of<Geo>(request("GET", "geo/city"),
                           [](const Json& json) { return json.get<Geo>(); });
}

Outcome<SavedMeasurement> ApiClient::save_measurement(const Json& payload) {
    return outcome_of<SavedMeasurement>(
        request("POST", "measurement/save", payload, SAVE_TIMEOUT),
        [](const Json& json) { return json.get<SavedMeasurement>(); });
}

ApiReply ApiClient::review_save(const Json& payload) {
    return request("POST", "review/save", payload, SAVE_TIMEOUT);
}

std::vector<Server> ApiClient::fetch_servers(const std::string& api_key) {
    return fetch_catalogue(api_key).servers;
}

// Asks the mobile API first and turns to the public one only if that gave no entries. The reason
// the first source failed is not part of the result: problem and fault describe the fallback, or
// an empty catalogue.
ServerCatalogue ApiClient::fetch_catalogue(const std::string& api_key) {
    Json candidates = Json::array();
    {
        const auto [status, reply] = request("GET", "servers");
        if (status == 200 && reply.contains("servers") && reply["servers"].is_array())
            candidates = reply["servers"];
    }
    std::string problem;
    CatalogueFault fault = CatalogueFault::None;
    if (candidates.empty()) {
        std::string url = public_api() + "?action=get-servers";
        if (!api_key.empty()) {
            url += "&api_key=" + percent_encode(api_key);
        }
        HttpRequest http{"GET", url, default_headers(), std::nullopt, TIMEOUT};
        // The key travels in the query and in a header. It is also given to send as a secret,
        // because the caller's key need not be the stored one.
        if (!api_key.empty()) http.headers.emplace_back("X-API-KEY", api_key);
        const HttpResponse response = send(std::move(http), api_key);
        if (!response.received) {
            // The transport's own text is already in the log; the user gets ours.
            problem = "нет связи с сервером";
            fault = CatalogueFault::Unreachable;
        } else if (response.status == 200) {
            // The list may be the reply itself or sit under "servers". JSON of another shape is
            // not counted as a bad reply: the candidates stay empty and the catalogue is reported
            // as empty below, with the fault left at None.
            const Json parsed = Json::parse(response.body, nullptr, false);
            if (parsed.is_discarded()) {
                problem = "ответ не в формате JSON";
                fault = CatalogueFault::BadReply;
            } else if (parsed.is_array()) {
                candidates = parsed;
            } else if (parsed.is_object() && parsed.contains("servers") &&
                       parsed["servers"].is_array()) {
                candidates = parsed["servers"];
            }
        }
        // Has to stay ahead of the refusal case below, which fills problem too; after it, refusals
        // would be announced as well.
        if (!problem.empty()) notice_text(std::string(FALLBACK_FAILED) + problem);
        // A refusal of the fallback is no news for the log, only for the status line.
        if (response.received && response.status != 200) {
            const std::string error =
                json_member_text(reply_of(response.status, response.body).object, "error");
            problem =
                error.empty() ? "HTTP " + std::to_string(response.status) : redact(error, api_key);
            fault = CatalogueFault::Refused;
        }
    }
    ServerCatalogue catalogue{normalize_servers(candidates), problem, fault};
    // Also reached when entries did arrive but normalize_servers dropped each of them; an earlier,
    // more exact problem is not overwritten.
    if (catalogue.servers.empty() && catalogue.problem.empty())
        catalogue.problem = "каталог серверов пуст";
    return catalogue;
}

std::vector<Server> normalize_servers(const Json& entries) {
    std::vector<Server> records;
    if (!entries.is_array()) return records;
    std::vector<std::pair<std::string, std::string>> seen;
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        std::optional<std::string> address = catalogue_text(entry, "server_url");
        if (!address) address = catalogue_text(entry, "host");
        const std::string trimmed = trim(address.value_or(""));
        if (trimmed.empty()) continue;
        const std::string base = normalize_base_url(trimmed);
        // An address that names no host ("http://", "//", a host no URL may carry) is no server:
        // joined to it, the name of a file would be read as the host.
        if (host_port(base).host.empty()) continue;
        // Address and name together make a duplicate: one address listed under two names gives two
        // records, while the same pair twice keeps the first. The address is compared after
        // normalizing, so two spellings that normalize alike count as one.
        std::pair<std::string, std::string> key{base, json_member_text(entry, "name")};
        bool repeated = false;
        for (const auto& earlier : seen) repeated = repeated || earlier == key;
        if (repeated) continue;
        seen.push_back(key);
        // Records keep the order of the catalogue. An absent path falls back to the usual file
        // name, so an entry with nothing but an address still gives a complete record.
        records.push_back({.id = server_id_of(entry),
                           .name = catalogue_text(entry, "name").value_or("Сервер"),
                           .address = base,
                           .download_path = catalogue_text(entry, "dl_url").value_or("garbage.php"),
                           .upload_path = catalogue_text(entry, "ul_url").value_or("empty.php"),
                           .ping_path = catalogue_text(entry, "ping_url").value_or("empty.php"),
                           .sponsor = catalogue_text(entry, "sponsor_name").value_or(""),
                           .sponsor_url = catalogue_text(entry, "sponsor_url").value_or("")});
    }
    return records;
}

ServerLoader catalogue_loader(std::shared_ptr<Config> config, std::optional<std::string> site) {
    // The configuration and the site are captured by value, so the loader can outlive its maker
    // and be called repeatedly. Each call builds its own client, which is gone before the call
    // returns, so the pointer to stop is not kept beyond the reference it came from.
    return [config = std::move(config), site = std::move(site)](
               const std::string& api_key, const std::function<void(const std::string&)>& log,
               const std::atomic<bool>& stop) {
        ApiClient client(config, {}, site);
        client.set_notice(log);
        client.stop_when(&stop);
        return client.fetch_catalogue(api_key);
    };
}

// --- monitoring agent ---------------------------------------------------------------------------

ApiReply ApiClient::agent_request(const std::string& action, const std::optional<Json>& payload,
                                  const std::string& method) {
    const std::string token = settings_.agent_token();
    // Answers with status 0 without touching the network, the same shape a failed connection has,
    // so callers need one check for both.
    if (token.empty()) return {0, {{"error", "agent token missing"}}};
    HttpRequest http{method == "POST" ? "POST" : "GET",
                     cli_api() + "?action=" + action,
                     {{"Accept", "application/json"},
                      {"Content-Type", "application/json"},
                      {"X-AGENT-TOKEN", token}},
                     std::nullopt,
                     AGENT_TIMEOUT};
    // A POST always carries a JSON document: a missing or blank payload is sent as an empty
    // object.
    if (method == "POST") http.body = blank_json(payload) ? "{}" : json_output(*payload);
    const HttpResponse response = send(std::move(http), token);
    if (!response.received) return {0, {{"error", response.error}}};
    // The agent's token has no refresh: a 401 goes straight back to the caller. A body that is no
    // JSON object becomes an empty one, so callers can look up members without checking the kind
    // first.
    return {static_cast<int>(response.status), object_or_empty(response.body)};
}

AgentRegistration ApiClient::agent_register(const std::string& hostname, const std::string& os_info,
                                            const std::string& version) {
    const std::string existing = settings_.agent_token();
    const Json body = {{"hostname", hostname},
                       {"os_info", os_info},
                       {"version", version},
                       {"existing_agent_token", existing.empty() ? Json() : Json(existing)}};
    // Goes through request and so carries the user's session, unlike register_with_key, which
    // identifies the user by the API key alone.
    auto [status, reply] = request("POST", "agent/register", body, AGENT_REGISTER_TIMEOUT);
    if (status != 200 || !is_true(reply, "success")) return {false, reply};
    const std::string token = json_member_text(reply, "agent_token");
    if (token.empty()) return {false, {{"error", NO_AGENT_TOKEN}}};
    const std::string api_key = json_member_text(reply, "api_key");
    // A reply without an API key keeps the stored one. The token was checked above, so a binding
    // is never written with an empty token.
    settings_.set_agent_binding({.api_key = api_key.empty() ? settings_.api_key() : api_key,
                                 .agent_token = token,
                                 .agent_id = json_member_text(reply, "agent_id"),
                                 .registered_version = version});
    // An absent or empty user is skipped, since set_user would otherwise replace the stored name
    // and address with empty texts.
    if (reply.contains("user") && reply["user"].is_object() && !reply["user"].empty()) {
        const Json& user = reply["user"];
        settings_.set_user(json_member_text(user, "name"), json_member_text(user, "email"));
    }
    return {true, reply};
}

ApiReply ApiClient::agent_overview() {
    return request("GET", "agent/overview", std::nullopt, AGENT_TIMEOUT);
}

AccountOutcome ApiClient::register_with_key(const std::string& api_key, const std::string& hostname,
                                            const std::string& os_info,
                                            const std::string& version) {
    mask_in_log(api_key);
    const std::string existing = settings_.agent_token();
    const Json body = {{"hostname", hostname},
                       {"os_info", os_info},
                       {"version", version},
                       {"existing_token", existing.empty() ? Json() : Json(existing)}};
    HttpRequest http{"POST",
                     cli_api() + "?action=register",
                     {{"Accept", "application/json"},
                      {"Content-Type", "application/json"},
                      {"X-API-KEY", api_key}},
                     json_output(body),
                     AGENT_REGISTER_TIMEOUT};
    const HttpResponse response = send(std::move(http), api_key);
    if (!response.received) return {false, response.error};
    Json reply = Json::object();
    // An empty body is allowed and leaves an empty object, so a bare HTTP 500 ends as "HTTP 500"
    // below; a body that is there but does not parse gets its own message with the status.
    if (!response.body.empty()) {
        const Json parsed = Json::parse(response.body, nullptr, false);
        if (parsed.is_discarded())
            return {false, "ответ сервера не в формате JSON (HTTP " +
                               std::to_string(response.status) + ")"};
        if (parsed.is_object()) reply = parsed;
    }
    if (response.status == 200 && is_true(reply, "success")) {
        const std::string token = json_member_text(reply, "agent_token");
        if (token.empty()) return {false, NO_AGENT_TOKEN};
        // The version is left unset on purpose of set_agent_binding's rule: the recorded one then
        // stays as it is.
        settings_.set_agent_binding({.api_key = api_key,
                                     .agent_token = token,
                                     .agent_id = json_member_text(reply, "agent_id")});
        return {true, ""};
    }
    const std::string error = json_member_text(reply, "error");
    return {false,
            error.empty() ? "HTTP " + std::to_string(response.status) : redact(error, api_key)};
}

std::optional<Json> ApiClient::agent_heartbeat(const Json& info) {
    auto [status, reply] = agent_request("heartbeat", info, "POST");
    // Nothing covers each failure alike: no token, no connection or a refusal. A 200 with an
    // unreadable body still counts as a heartbeat and gives an empty object.
    if (status != 200) return std::nullopt;
    return reply;
}

Json ApiClient::agent_poll() {
    const auto [status, reply] = agent_request("poll-commands", std::nullopt, "GET");
    if (status == 200 && reply.contains("commands") && reply["commands"].is_array())
        return reply["commands"];
    // The result is an array in every case, so the caller can loop over it at once; a failed poll
    // looks the same as one with no commands waiting.
    return Json::array();
}

ApiReply ApiClient::agent_report_result(const Json& payload) {
    return agent_request("report-result", payload, "POST");
}

void ApiClient::agent_command_status(const Json& command_id, const std::string& status,
                                     const std::optional<std::string>& error,
                                     const std::optional<Json>& result) {
    Json body = {{"command_id", command_id}, {"status", status}};
    // An empty error is left out, and a long one is shortened before it is sent.
    if (error && !error->empty()) body["error"] = utf8_prefix(*error, 500);
    if (!blank_json(result)) body["result"] = *result;
    // The reply is dropped: a status that did not get through is not reported to the caller or
    // sent again from here.
    agent_request("command-status", body, "POST");
}

}  // namespace mrv
