/*
 * Keeps the site's whole state in memory: users, sessions, measurements, agents with their
 * commands, reviews and development switches. Public methods that touch this state take one mutex
 * and hand out copies, so a caller never holds a reference into the containers once the lock is
 * gone. Helpers ending in _locked expect the caller to hold that mutex already. Tokens and API
 * keys are stored as SHA-256 digests and looked up by hashing what the client sends, so the plain
 * text exists only in the value returned when it is issued. Slow password work is done outside the
 * lock.
 */
#include "store.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "crypto.h"

namespace devsite {
namespace {

// The cast to unsigned char is required: tolower is undefined for negative values, which bytes of
// UTF-8 text can have.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Wall-clock time, so it can jump when the system clock is set; token expiry is measured against
// it.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t now_s() {
    return now_ms() / 1000;
}

Store::RegisterResult Store::register_user(const std::string& name, const std::string& email,
                                           const std::string& password) {
    // Hash outside the lock: it is deliberately slow.
    const std::string hash = hash_password(password);
    std::lock_guard lock(mutex_);
    const std::string key = lower(email);
    // Check and insertion share one lock, so two simultaneous registrations of an address can't
    // both succeed. The key is lower case, while the user keeps the spelling that was typed.
    if (user_by_email_.count(key)) return RegisterResult::email_taken;
    User user;
    user.id = next_user_++;
    user.name = name;
    user.email = email;
    user.password_hash = hash;
    user.created_at = now_s();
    user_by_email_[key] = user.id;
    users_[user.id] = user;
    return RegisterResult::created;
}

std::optional<User> Store::authenticate(const std::string& email, const std::string& password) {
    // The user is copied out so that the slow password check below runs without blocking other
    // requests.
    std::optional<User> user;
    {
        std::lock_guard lock(mutex_);
        const auto it = user_by_email_.find(lower(email));
        if (it != user_by_email_.end()) user = users_.at(it->second);
    }
    // An unknown address and a wrong password give the same empty result.
    if (!user || !verify_password(password, user->password_hash)) return std::nullopt;
    return user;
}

Session Store::open_session_locked(std::int64_t user_id) {
    Session session;
    session.access_token = random_token();
    session.refresh_token = random_token();
    session.expires_in = token_ttl_;
    const std::int64_t now = now_ms();
    // Lifetimes are in seconds and expiry in milliseconds: a lifetime of 60 sets it 60000 ms from
    // now. The session returned to the client carries the plain tokens; the maps get their
    // digests.
    access_[sha256_hex(session.access_token)] = {user_id, now + token_ttl_ * 1000};
    refresh_[sha256_hex(session.refresh_token)] = {user_id, now + refresh_ttl_ * 1000};
    return session;
}

Session Store::open_session(std::int64_t user_id) {
    std::lock_guard lock(mutex_);
    return open_session_locked(user_id);
}

// The pointer leads into users_, so it may be used only while the mutex is held; callers copy the
// user before they return.
const User* Store::find_user_locked(std::int64_t id) const {
    const auto it = users_.find(id);
    return it == users_.end() ? nullptr : &it->second;
}

std::optional<User> Store::user_for_access_token(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto it = access_.find(sha256_hex(token));
    if (it == access_.end()) return std::nullopt;
    // A token is already refused at the exact millisecond of its expiry. Expired entries are
    // removed here, when someone presents them, and not by a timer.
    if (now_ms() >= it->second.expires_ms) {
        access_.erase(it);
        return std::nullopt;
    }
    const User* user = find_user_locked(it->second.user_id);
    return user ? std::optional<User>(*user) : std::nullopt;
}

std::optional<std::pair<User, Session>> Store::rotate_refresh_token(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto it = refresh_.find(sha256_hex(token));
    if (it == refresh_.end()) return std::nullopt;
    // Copied because the erase below invalidates the iterator, while the expiry and user id are
    // still needed.
    const TokenRecord record = it->second;
    // Spent on first use, whatever the outcome: a refresh token is good for one exchange.
    refresh_.erase(it);
    if (now_ms() >= record.expires_ms) return std::nullopt;
    const User* user = find_user_locked(record.user_id);
    if (!user) return std::nullopt;
    // Uses the _locked variant because the mutex is already held here.
    return std::make_pair(*user, open_session_locked(record.user_id));
}

std::int64_t Store::save_measurement(Measurement m) {
    std::lock_guard lock(mutex_);
    m.id = next_measurement_++;
    // A time set by the caller is kept, so the list is in order of saving, which need not be order
    // of time.
    if (m.created_at == 0) m.created_at = now_s();
    measurements_.push_back(m);
    return m.id;
}

std::vector<Measurement> Store::history(std::int64_t user_id, int limit, int page, int& total) {
    std::lock_guard lock(mutex_);
    std::vector<Measurement> mine;
    // Walks backwards to put the latest saved first.
    for (auto it = measurements_.rbegin(); it != measurements_.rend(); ++it)
        if (it->user_id == user_id) mine.push_back(*it);
    // Counts all the user's tests before paging, so the caller can work out the number of pages
    // even when this page is empty.
    total = static_cast<int>(mine.size());
    // Pages count from 1. With 25 tests and a limit of 10, page 3 covers 20 to 25 and returns
    // five; page 4 starts at 30 and returns none.
    const std::size_t from = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(limit);
    if (from >= mine.size()) return {};
    const std::size_t to = std::min(mine.size(), from + static_cast<std::size_t>(limit));
    return {mine.begin() + static_cast<std::ptrdiff_t>(from),
            mine.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Without a user id it returns everyone's tests; the lower time bound is inclusive.
std::vector<Measurement> Store::measurements_since(std::optional<std::int64_t> user_id,
                                                   std::int64_t since) {
    std::lock_guard lock(mutex_);
    std::vector<Measurement> out;
    for (const auto& m : measurements_)
        if (m.created_at >= since && (!user_id || m.user_id == user_id)) out.push_back(m);
    return out;
}

std::vector<Measurement> Store::all_measurements() {
    std::lock_guard lock(mutex_);
    return measurements_;
}

std::optional<User> Store::user_for_api_key(const std::string& key) {
    if (key.empty()) return std::nullopt;
    const std::string digest = sha256_hex(key);
    std::lock_guard lock(mutex_);
    for (const auto& [id, user] : users_)
        if (user.api_key_digest == digest) return user;
    return std::nullopt;
}

std::optional<std::string> Store::ensure_api_key(std::int64_t user_id) {
    std::lock_guard lock(mutex_);
    const auto it = users_.find(user_id);
    // An unknown user and one who already has a key both get nothing: an existing key can't be
    // shown again, since only its digest is kept.
    if (it == users_.end() || !it->second.api_key_digest.empty()) return std::nullopt;
    std::string key = "mrv_" + random_token();
    it->second.api_key_digest = sha256_hex(key);
    return key;
}

Agent Store::bind_agent(std::int64_t user_id, const std::string& existing_token,
                        const std::string& hostname, const std::string& os_info,
                        const std::string& version, std::string& token) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = now_s();
    if (!existing_token.empty()) {
        const std::string digest = sha256_hex(existing_token);
        for (auto& [id, agent] : agents_) {
            // The token must belong to the same user. Otherwise the search falls through and a new
            // agent is registered with a token of its own.
            if (agent.token_digest == digest && agent.user_id == user_id) {
                agent.hostname = hostname;
                agent.os_info = os_info;
                agent.version = version;
                agent.last_seen = now;
                // On this path the agent keeps its id, token and registration time; only the host
                // details and last_seen change.
                token = existing_token;
                return agent;
            }
        }
    }
    Agent agent;
    agent.id = next_agent_++;
    agent.user_id = user_id;
    token = "agt_" + random_token();
    agent.token_digest = sha256_hex(token);
    agent.hostname = hostname;
    agent.os_info = os_info;
    agent.version = version;
    agent.registered_at = agent.last_seen = now;
    agents_[agent.id] = agent;
    return agent;
}

std::optional<Agent> Store::agent_for_token(const std::string& token, bool touch) {
    if (token.empty()) return std::nullopt;
    const std::string digest = sha256_hex(token);
    std::lock_guard lock(mutex_);
    for (auto& [id, agent] : agents_) {
        if (agent.token_digest == digest) {
            // Look-ups without touch leave last_seen alone, so they don't make an agent appear
            // active.
            if (touch) agent.last_seen = now_s();
            return agent;
        }
    }
    return std::nullopt;
}

std::vector<Agent> Store::agents_of(std::int64_t user_id) {
    std::lock_guard lock(mutex_);
    std::vector<Agent> out;
    for (const auto& [id, agent] : agents_)
        if (agent.user_id == user_id) out.push_back(agent);
    return out;
}

std::int64_t Store::queue_command(std::int64_t agent_id, const std::string& type,
                                  const std::string& params_json) {
    std::lock_guard lock(mutex_);
    Command command;
    command.id = next_command_++;
    command.agent_id = agent_id;
    command.type = type;
    command.params_json = params_json;
    command.created_at = command.updated_at = now_s();
    commands_[command.id] = command;
    return command.id;
}

std::vector<Command> Store::take_pending_commands(std::int64_t agent_id) {
    std::lock_guard lock(mutex_);
    std::vector<Command> out;
    for (auto& [id, command] : commands_) {
        if (command.agent_id == agent_id && command.status == "pending") {
            // Marked under the same lock that found it, so two polls at once can't both receive
            // the command.
            command.status = "sent";
            command.updated_at = now_s();
            out.push_back(command);
        }
    }
    return out;
}

bool Store::update_command(std::int64_t agent_id, std::int64_t command_id,
                           const std::string& status, const std::string& error,
                           const std::string& result_json) {
    std::lock_guard lock(mutex_);
    const auto it = commands_.find(command_id);
    // An agent can update its own commands only; a foreign id gives the same false as an unknown
    // one.
    if (it == commands_.end() || it->second.agent_id != agent_id) return false;
    it->second.status = status;
    // Keeps the sequence of reported statuses, while status, error and result hold just the
    // latest.
    it->second.reported.push_back(status);
    it->second.error = error;
    it->second.result_json = result_json;
    it->second.updated_at = now_s();
    return true;
}

std::optional<Command> Store::command(std::int64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = commands_.find(id);
    return it == commands_.end() ? std::nullopt : std::optional<Command>(it->second);
}

bool Store::requeue_command(std::int64_t agent_id, std::int64_t command_id) {
    std::lock_guard lock(mutex_);
    const auto it = commands_.find(command_id);
    if (it == commands_.end() || it->second.agent_id != agent_id) return false;
    // Whatever its status was, the next take_pending_commands hands it out again. Earlier reports,
    // error and result stay.
    it->second.status = "pending";
    it->second.updated_at = now_s();
    return true;
}

std::vector<Command> Store::commands_of(std::int64_t agent_id) {
    std::lock_guard lock(mutex_);
    std::vector<Command> out;
    for (const auto& [id, command] : commands_)
        if (command.agent_id == agent_id) out.push_back(command);
    return out;
}

std::vector<Agent> Store::all_agents() {
    std::lock_guard lock(mutex_);
    std::vector<Agent> out;
    for (const auto& [id, agent] : agents_) out.push_back(agent);
    return out;
}

void Store::record_heartbeat(std::int64_t agent_id, const std::string& info_json) {
    std::lock_guard lock(mutex_);
    const auto it = agents_.find(agent_id);
    // Replaces the previous info, whereas add_report appends. An unknown agent is ignored, and
    // last_seen is not touched.
    if (it != agents_.end()) it->second.last_info_json = info_json;
}

void Store::add_report(std::int64_t agent_id, const std::string& payload_json) {
    std::lock_guard lock(mutex_);
    const auto it = agents_.find(agent_id);
    if (it != agents_.end()) it->second.reports_json.push_back(payload_json);
}

bool Store::revoke_agent_token(std::int64_t agent_id) {
    std::lock_guard lock(mutex_);
    const auto it = agents_.find(agent_id);
    if (it == agents_.end()) return false;
    // A digest is never empty, so no token matches this agent any more; the agent and its commands
    // remain.
    it->second.token_digest.clear();
    return true;
}

// The switches from here on are only stored; their effect lies with whoever reads them.
void Store::set_outage(bool on) {
    std::lock_guard lock(mutex_);
    outage_ = on;
}

bool Store::outage() {
    std::lock_guard lock(mutex_);
    return outage_;
}

void Store::set_catalogue_outage(bool on) {
    std::lock_guard lock(mutex_);
    catalogue_outage_ = on;
}

bool Store::catalogue_outage() {
    std::lock_guard lock(mutex_);
    return catalogue_outage_;
}

// An empty reply removes the entry, so provider_reply finds nothing for that route.
void Store::set_provider_reply(const std::string& route, std::optional<CannedReply> reply) {
    std::lock_guard lock(mutex_);
    if (reply)
        provider_replies_[route] = std::move(*reply);
    else
        provider_replies_.erase(route);
}

std::optional<CannedReply> Store::provider_reply(const std::string& route) {
    std::lock_guard lock(mutex_);
    const auto it = provider_replies_.find(route);
    if (it == provider_replies_.end()) return std::nullopt;
    return it->second;
}

void Store::set_refusing_tokens(bool on) {
    std::lock_guard lock(mutex_);
    refusing_tokens_ = on;
}

bool Store::refusing_tokens() {
    std::lock_guard lock(mutex_);
    return refusing_tokens_;
}

void Store::set_agent_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    agent_delay_ = delay;
}

std::chrono::milliseconds Store::agent_delay() {
    std::lock_guard lock(mutex_);
    return agent_delay_;
}

std::int64_t Store::save_review(Review review) {
    std::lock_guard lock(mutex_);
    review.id = next_review_++;
    review.created_at = now_s();
    // Each save adds a review, even when the same user has already rated the provider.
    reviews_.push_back(review);
    return review.id;
}

// Summed afresh on each call, so there is no stored total to keep in step with the reviews. The
// seeded reviews are not included; rating_of joins the two.
ProviderLive Store::provider_live(std::int64_t provider_id) {
    std::lock_guard lock(mutex_);
    ProviderLive live;
    for (const auto& review : reviews_) {
        if (review.provider_id == provider_id) {
            ++live.review_count;
            live.rating_sum += review.rating;
        }
    }
    return live;
}

}  // namespace devsite
