#pragma once
// Everything the site remembers, in memory, behind one mutex. Tokens and keys are kept only as
// SHA-256 digests, passwords as salted PBKDF2 hashes, so a dump of the store reveals no secret.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devsite {

std::int64_t now_ms();
std::int64_t now_s();

struct User {
    std::int64_t id = 0;
    std::string name, email, password_hash;
    std::int64_t created_at = 0;  // Unix seconds
    std::string api_key_digest;   // empty until an agent registration issues a key
};

// A reply a development switch puts in place of a route's own: its status and JSON text.
struct CannedReply {
    int status = 200;
    std::string body;
};

struct Session {
    std::string access_token, refresh_token;
    long long expires_in = 0;  // seconds the access token lives
};

struct Measurement {
    std::int64_t id = 0;
    std::optional<std::int64_t> user_id;  // none for an anonymous test
    std::int64_t created_at = 0;          // Unix seconds
    double download = 0, upload = 0, ping = 0, jitter = 0;
    std::string server_id = "null";  // the JSON value as the client sent it
    std::string device_id, device_name, network_type, provider, city;
    std::string source = "desktop";  // "desktop" or "agent"
};

struct Agent {
    std::int64_t id = 0, user_id = 0;
    std::string token_digest, hostname, os_info, version;
    std::int64_t registered_at = 0, last_seen = 0;
    std::string last_info_json = "{}";      // the `info` of its last heartbeat
    std::vector<std::string> reports_json;  // every result it reported, as it sent them
};

struct Command {
    std::int64_t id = 0, agent_id = 0;
    std::string type;
    std::string params_json = "{}";
    std::string status = "pending";     // pending, sent, then whatever the agent reports
    std::vector<std::string> reported;  // every status the agent sent, in order
    std::string error, result_json;
    std::int64_t created_at = 0, updated_at = 0;
};

struct Review {
    std::int64_t id = 0, user_id = 0, provider_id = 0;
    int rating = 0;
    std::string text;
    std::int64_t created_at = 0;
};

struct ProviderLive {
    int review_count = 0;
    int rating_sum = 0;
};

class Store {
public:
    explicit Store(long long token_ttl_seconds, long long refresh_ttl_seconds = 30LL * 24 * 3600)
        : token_ttl_(token_ttl_seconds), refresh_ttl_(refresh_ttl_seconds) {}

    // Accounts and sessions.
    enum class RegisterResult { created, email_taken };
    RegisterResult register_user(const std::string& name, const std::string& email,
                                 const std::string& password);
    std::optional<User> authenticate(const std::string& email, const std::string& password);
    Session open_session(std::int64_t user_id);
    std::optional<User> user_for_access_token(const std::string& token);
    // Spends the refresh token and issues a new pair; a spent or unknown token gets nothing.
    std::optional<std::pair<User, Session>> rotate_refresh_token(const std::string& token);

    // Measurements.
    std::int64_t save_measurement(Measurement m);
    std::vector<Measurement> history(std::int64_t user_id, int limit, int page, int& total);
    std::vector<Measurement> measurements_since(std::optional<std::int64_t> user_id,
                                                std::int64_t since);
    std::vector<Measurement> all_measurements();

    // Agents and their commands.
    std::optional<User> user_for_api_key(const std::string& key);
    // Issues a key when the user has none yet; returns it only when it was issued now.
    std::optional<std::string> ensure_api_key(std::int64_t user_id);
    // Binds a computer: the agent of `existing_token` when it belongs to the user, else a new
    // one. `token` receives the agent's token (the old one on a re-bind).
    Agent bind_agent(std::int64_t user_id, const std::string& existing_token,
                     const std::string& hostname, const std::string& os_info,
                     const std::string& version, std::string& token);
    std::optional<Agent> agent_for_token(const std::string& token, bool touch);
    std::vector<Agent> agents_of(std::int64_t user_id);
    std::int64_t queue_command(std::int64_t agent_id, const std::string& type,
                               const std::string& params_json);
    std::vector<Command> take_pending_commands(std::int64_t agent_id);
    bool update_command(std::int64_t agent_id, std::int64_t command_id, const std::string& status,
                        const std::string& error, const std::string& result_json);
    std::optional<Command> command(std::int64_t id);
    // Offers a command of the agent once more, as a site that delivers twice would.
    bool requeue_command(std::int64_t agent_id, std::int64_t command_id);
    std::vector<Command> commands_of(std::int64_t agent_id);
    std::vector<Agent> all_agents();
    void record_heartbeat(std::int64_t agent_id, const std::string& info_json);
    void add_report(std::int64_t agent_id, const std::string& payload_json);
    // The site forgets the agent's token: its next call is refused.
    bool revoke_agent_token(std::int64_t agent_id);
    // While on, the monitoring agent's API answers 503 to everything.
    void set_outage(bool on);
    bool outage();
    // While on, both routes of the server catalogue answer 503.
    void set_catalogue_outage(bool on);
    bool catalogue_outage();
    // While set, the provider route `route` ("top" or "cities") answers `reply` instead.
    void set_provider_reply(const std::string& route, std::optional<CannedReply> reply);
    std::optional<CannedReply> provider_reply(const std::string& route);
    // While on, every agent token is refused, also one just issued: a site whose token check
    // is broken.
    void set_refusing_tokens(bool on);
    bool refusing_tokens();
    // How long every call of the monitoring agent's API waits before it is answered.
    void set_agent_delay(std::chrono::milliseconds delay);
    std::chrono::milliseconds agent_delay();

    // Reviews.
    std::int64_t save_review(Review review);
    ProviderLive provider_live(std::int64_t provider_id);

private:
    struct TokenRecord {
        std::int64_t user_id = 0;
        std::int64_t expires_ms = 0;
    };
    Session open_session_locked(std::int64_t user_id);
    const User* find_user_locked(std::int64_t id) const;

    std::mutex mutex_;
    long long token_ttl_, refresh_ttl_;
    std::int64_t next_user_ = 1, next_measurement_ = 1001, next_agent_ = 1, next_command_ = 1,
                 next_review_ = 1;
    std::map<std::int64_t, User> users_;
    std::map<std::string, std::int64_t> user_by_email_;  // lower-case e-mail
    std::map<std::string, TokenRecord> access_;          // digest -> record
    std::map<std::string, TokenRecord> refresh_;         // digest -> record
    std::vector<Measurement> measurements_;
    std::map<std::int64_t, Agent> agents_;
    std::map<std::int64_t, Command> commands_;
    std::vector<Review> reviews_;
    bool outage_ = false;
    bool catalogue_outage_ = false;
    std::map<std::string, CannedReply> provider_replies_;  // by route
    bool refusing_tokens_ = false;
    std::chrono::milliseconds agent_delay_{0};
};

}  // namespace devsite
