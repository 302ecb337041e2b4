#pragma once
// The client of the site's REST services: the mobile API (account, catalogue, history,
// statistics, providers, measurements), the public catalogue fallback and the monitoring agent's
// API. Every call returns its outcome as a value; nothing is thrown for network or format faults.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/server.h"
#include "net/http_session.h"
#include "settings/settings.h"
#include "site/geo.h"
#include "site/history_entry.h"
#include "site/outcome.h"
#include "site/profile.h"
#include "site/provider_rating.h"
#include "site/saved_measurement.h"
#include "site/site_url.h"

namespace mrv {

struct RequestOptions {
    std::optional<Json> json_body;
    // Sent as the bearer token when given (an empty text means: send none); else the stored `jwt`.
    std::optional<std::string> token;
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    bool retry_auth = true;
};

// Whether a sign-in, a registration or an agent binding worked, and the text to show: the site's
// message, or why it failed.
struct AccountOutcome {
    bool ok = false;
    std::string message;
    bool operator==(const AccountOutcome&) const = default;
};

// An agent's registration: whether it worked, and the site's reply as it came.
struct AgentRegistration {
    bool ok = false;
    Json reply;
};

class ApiClient {
public:
    using Logger = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds TIMEOUT = std::chrono::seconds(15);

    // `site` is the site's base address (an HTTPS origin); by default site_url(). When that is
    // refused, every call fails with its reason instead of reaching anywhere. `log` takes the
    // technical detail, secrets blanked out; by default the program's log does.
    explicit ApiClient(std::shared_ptr<Config> config, Logger log = {},
                       std::optional<std::string> site = std::nullopt);

    // Where texts meant for the user go (the catalogue fallback's failure, in Russian); the
    // logger gets the technical detail. Without one they go to the logger too.
    void set_notice(Logger sink) { notice_ = std::move(sink); }

    // Checked by the first call that needs it. Thread-safe.
    const std::string& site() const { return site_.resolved().base; }
    // The address this client was built for, unchecked (nullopt: site_url()'s).
    const std::optional<std::string>& requested_site() const { return site_.requested(); }
    std::string api_mobile() const { return site() + "/api/mobile"; }
    std::string cli_api() const { return site() + "/cli_monitor_api.php"; }
    std::string public_api() const { return site() + "/api.php"; }

    // --- transport and session tokens ---
    ApiReply send_request(const std::string& method, const std::string& url,
                          const RequestOptions& options = {});
    // `route` is relative to the mobile API and may carry a query string.
    ApiReply request(const std::string& method, const std::string& route,
                     std::optional<Json> json_body = std::nullopt,
                     std::chrono::milliseconds timeout = TIMEOUT);
    AccountOutcome login(const std::string& email, const std::string& password);
    AccountOutcome register_account(const std::string& name, const std::string& email,
                                    const std::string& password, bool agree = true);
    bool refresh();
    void logout_local();
    // Ends the requests under way within a tenth of a second and refuses new ones: the program
    // is quitting.
    void close() { session_.close(); }
    // Every call ends within a tenth of a second once `flag` is set (a signal's flag, a stopped
    // run's), and fails with no reply; `flag` must outlive the client. Null: no such flag.
    void stop_when(const std::atomic<bool>* flag) { stop_ = flag; }
    // Every call from now on ends within `limit`, sooner than its own deadline.
    void limit_calls_to(std::chrono::milliseconds limit) { call_limit_ = limit; }

    // --- catalogue and site data ---
    Outcome<Profile> profile();
    Outcome<std::vector<HistoryEntry>> history(long long limit = 30, long long page = 1);
    // The summary of the last `days` days.
    Outcome<ProfileSummary> stats(long long days = 30);
    // `city` empty: all cities.
    Outcome<ProviderRanking> providers(long long limit = 30, const std::string& city = "",
                                       ProviderNetwork network = ProviderNetwork::Home);
    Outcome<ProviderDetail> provider_detail(long long provider_id);
    // The names of the cities that have providers of `network`.
    Outcome<std::vector<std::string>> cities(ProviderNetwork network = ProviderNetwork::Home);
    Outcome<Geo> geo_city();
    Outcome<SavedMeasurement> save_measurement(const Json& payload);
    ApiReply review_save(const Json& payload);
    // Normalised server records, possibly none.
    std::vector<Server> fetch_servers(const std::string& api_key = "");
    // The same, with the reason for the user when there are none.
    ServerCatalogue fetch_catalogue(const std::string& api_key = "");

    // --- monitoring agent ---
    AgentRegistration agent_register(const std::string& hostname, const std::string& os_info,
                                     const std::string& version);
    ApiReply agent_overview();
    AccountOutcome register_with_key(const std::string& api_key, const std::string& hostname,
                                     const std::string& os_info, const std::string& version);
    std::optional<Json> agent_heartbeat(const Json& info);
    Json agent_poll();
    ApiReply agent_report_result(const Json& payload);
    void agent_command_status(const Json& command_id, const std::string& status,
                              const std::optional<std::string>& error = std::nullopt,
                              const std::optional<Json>& result = std::nullopt);
    ApiReply agent_request(const std::string& action, const std::optional<Json>& payload,
                           const std::string& method = "POST");

private:
    // Refreshes unless another thread already replaced `sent_token` while this one waited;
    // nothing when the stored token can be tried, else the failed refresh's reply.
    std::optional<ApiReply> refresh_after(const std::string& sent_token);
    // Nothing when the tokens were refreshed, else the site's reply. Only a refusal (401, 403)
    // clears them: an outage keeps the session.
    std::optional<ApiReply> try_refresh();
    HttpResponse send(HttpRequest request, const std::string& secret = "");
    // `text` with every secret this client knows replaced, for logs and error texts.
    std::string redact(std::string text, const std::string& extra = "") const;
    void log_text(const std::string& text, const std::string& secret = "") const;
    void notice_text(const std::string& text) const;

    Settings settings_;
    Logger log_;
    Logger notice_;
    SiteAddress site_;
    HttpSession session_;
    const std::atomic<bool>* stop_ = nullptr;
    std::optional<std::chrono::milliseconds> call_limit_;
    std::recursive_mutex lock_;
};

// Turns one catalogue entry list into server records: non-objects and entries without an
// address, or with one that names no host, dropped; addresses upgraded to HTTPS; repeated
// (address, name) pairs dropped.
std::vector<Server> normalize_servers(const Json& entries);

// A catalogue loader for SpeedTestEngine::set_server_loader: each call builds its own client on
// `config`. Its notices go to the engine's log (the user sees them); technical detail goes to
// the standard error stream, the program's log.
ServerLoader catalogue_loader(std::shared_ptr<Config> config,
                              std::optional<std::string> site = std::nullopt);

}  // namespace mrv
