#include "cli/agent_loop.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "cli/host_info.h"
#include "cli/report.h"
#include "platform/file_lock.h"
#include "platform/host_info.h"
#include "platform/process.h"
#include "site/network_type.h"
#include "site/result_record_json.h"
#include "util/clock.h"
#include "util/json_file.h"
#include "util/json_text.h"
#include "util/paths.h"
#include "util/version.h"

namespace mrv::cli {
namespace {

// The longest the agent sleeps without looking at a signal or a finished measurement.
constexpr std::chrono::milliseconds WAKE_STEP = 50ms;
constexpr int HTTP_UNAUTHORIZED = 401;
constexpr int HTTP_OK = 200;
constexpr int HTTP_SERVER_ERROR = 500;
// Results kept through a long outage; past this the oldest goes (a week of runs every 10 min).
constexpr std::size_t MAX_UNSENT = 1000;
// Refusals of a token just issued, each after a back-off, before the agent gives up: the site
// cannot take its own tokens, and registering again would only get another.
constexpr int MAX_NEW_TOKEN_REFUSALS = 3;

const char* const STOPPED = "остановлено";
// The bound of the one call after a stop: the agent is to end within a second of it.
constexpr std::chrono::milliseconds FAREWELL_SECONDS{500};

std::string seconds_text(std::chrono::milliseconds nominal) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(nominal.count()) / 1000.0);
    return text;
}

std::string reason_of(const ApiReply& reply) {
    const std::string error = json_member_text(reply.object, "error");
    if (reply.status == 0) return error.empty() ? "нет ответа" : error;
    return "HTTP " + std::to_string(reply.status) + (error.empty() ? "" : ": " + error);
}

// The figures a ping gives, in the members a speed test's record uses.
Json ping_json(const ResultRecord& record) {
    const Json full = to_json(record);
    Json ping = Json::object();
    for (const char* key :
         {"ping", "jitter", "server_id", "server", "server_url", "timestamp", "version"})
        ping[key] = full[key];
    return ping;
}

bool ping_only_kind(const std::optional<AgentCommand>& command) {
    return command && command->kind == CommandKind::Ping;
}

// Through a temporary file of this process's own renamed over the old one, so that a collector
// reading it meanwhile sees one whole page or the other. Readable by others, unlike the agent's
// own files: the collector runs as a user of its own, and the figures are no secret.
bool write_whole(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(current_pid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace

void AgentLoop::schedule_after(Clock::time_point from, std::chrono::milliseconds wait) {
    next_scheduled_ = from + options_.pace.real(wait);
    if (schedule_->spread())
        log_.event("следующий замер по расписанию через " + seconds_text(wait) + " с");
}

bool AgentLoop::within_budget(const std::optional<AgentCommand>& command) {
    if (!budget_) return true;
    if (budget_->allows(now_ts())) {
        schedule_refusal_said_ = false;
        return true;
    }
    ++figures_.runs_refused;
    publish();
    if (command)
        log_.event("команда " + command->id.dump() +
                   " не выполнена: " + budget_->refusal(now_ts()));
    else if (!std::exchange(schedule_refusal_said_, true))
        log_.event("замеры по расписанию не выполняются: " + budget_->refusal(now_ts()));
    return false;
}

bool AgentLoop::start_metrics() {
    if (!options_.metrics) return true;
    const ListenAddress& wanted = *options_.metrics;
    metrics_ = std::make_unique<MetricsServer>(wanted.host, wanted.port);
    if (!metrics_->error().empty()) {
        log_.event("метрики не запущены: адрес " + wanted.host + ":" + std::to_string(wanted.port) +
                       " недоступен (" + metrics_->error() + ")",
                   LogLevel::Error);
        return false;
    }
    log_.event("метрики: http://" + metrics_->address() + "/metrics");
    return true;
}

void AgentLoop::publish() {
    if (metrics_) metrics_->publish(figures_);
    if (options_.metrics_file.empty()) return;
    const bool written = write_whole(options_.metrics_file, metrics_text(figures_));
    if (!written && !metrics_file_failed_)
        log_.event("файл метрик не записывается: " + path_utf8(options_.metrics_file));
    metrics_file_failed_ = !written;
}

AgentLoop::AgentLoop(std::shared_ptr<Config> config, AgentOptions options,
                     const std::atomic<bool>& stop)
    : config_(config),
      options_(std::move(options)),
      stop_(stop),
      client_(config, {}, options_.site),
      // The key given at start is a secret too, before the store holds it.
      log_(
          [config, key = options_.api_key] {
              std::vector<std::string> secrets = Settings(config).secrets();
              secrets.push_back(key);
              return secrets;
          },
          options_.log_format),
      measurement_(config, options_.site) {
    mask_in_log(options_.api_key);
    // A stop cuts short the call under way, a registration against a silent site too.
    client_.stop_when(&stop_);
    if (options_.every) schedule_.emplace(*options_.every, options_.spread, std::random_device{}());
    if (options_.skip_when_busy)
        busy_.emplace(*options_.skip_when_busy, options_.busy_interface, options_.pace, log_);
    if (options_.data_budget) {
        budget_.emplace(config_, *options_.data_budget);
        figures_.budget = *options_.data_budget;
        figures_.budget_used = budget_->used(now_ts());
    }
}

int AgentLoop::run() {
    if (!start_metrics()) return 1;
    publish();
    if (const auto refused = register_if_unbound()) return *refused;
    log_.event("агент запущен: сайт " + client_.site() + ", агент " + Settings(config_).agent_id() +
               (options_.every ? ", свой замер каждые " +
                                     std::to_string(options_.every->count() / 60000) + " мин"
                               : ""));
    const auto start = Clock::now();
    next_heartbeat_ = next_poll_ = quiet_until_ = start;
    if (schedule_) schedule_after(start, schedule_->first());

    while (!stop_.load()) {
        if (measurement_.finished()) {
            const std::optional<AgentCommand> command = std::exchange(current_, std::nullopt);
            if (!report(measurement_.take(), command)) break;
        }
        // Before the sends: a send that fails starts a back-off, and the next measurement must
        // not wait for the site to come back.
        if (!measurement_.running()) start_next(Clock::now());
        // After a failed call nothing more goes to the site until the back-off is over.
        if (!unsent_.empty() && due(quiet_until_) && !send_reports()) break;
        if (due(next_heartbeat_) && !heartbeat()) break;
        if (due(next_poll_) && !poll()) break;
        wait_until(next_wake());
    }
    shut_down();
    return exit_;
}

std::string AgentLoop::api_key() const {
    return options_.api_key.empty() ? Settings(config_).api_key() : options_.api_key;
}

bool AgentLoop::bind(const std::string& done, const std::string& failed) {
    const auto [ok, message] =
        client_.register_with_key(api_key(), host_name(), os_description(), APP_VERSION);
    if (ok)
        log_.event(done + ": агент " + Settings(config_).agent_id(), LogLevel::Info,
                   {{"agent_id", Settings(config_).agent_id()}});
    else
        log_.event(failed + ": " + message, LogLevel::Error, {{"reason", message}});
    return ok;
}

std::optional<int> AgentLoop::register_if_unbound() {
    if (!Settings(config_).agent_token().empty()) return std::nullopt;
    if (api_key().empty()) {
        log_.event(
            "агент не зарегистрирован и ключа API нет: укажите --api-key КЛЮЧ или MIRAVEL_API_KEY",
            LogLevel::Error);
        return 2;
    }
    if (!stop_.load() && bind("агент зарегистрирован", "регистрация агента не удалась")) {
        token_is_new_ = true;
        return std::nullopt;
    }
    // A stop before or during the registration is what was asked for, whatever the call said.
    if (!stop_.load()) return 1;
    log_.event("агент остановлен");
    return 0;
}

bool AgentLoop::register_again() {
    if (api_key().empty()) {
        log_.event(
            "сайт не принимает токен агента, а ключа API нет: зарегистрируйте агента "
            "заново (miravel-cli agent register --api-key КЛЮЧ)");
        return false;
    }
    log_.event("сайт не принимает токен агента: повторная регистрация по ключу API");
    return bind("агент зарегистрирован заново", "повторная регистрация не удалась");
}

AgentLoop::CallResult AgentLoop::classify(const ApiReply& reply) {
    if (reply.status == HTTP_OK) return CallResult::Ok;
    if (reply.status == HTTP_UNAUTHORIZED) return CallResult::Refused;
    return CallResult::Failed;
}

void AgentLoop::back_off(const std::string& what, const ApiReply& reply) {
    const auto wait = backoff_.next();
    quiet_until_ = Clock::now() + options_.pace.real(wait);
    // What failed is tried again first once the wait is over.
    next_heartbeat_ = std::min(next_heartbeat_, quiet_until_);
    next_poll_ = std::min(next_poll_, quiet_until_);
    log_.event(what + " не удалось (" + reason_of(reply) + "): следующая попытка через " +
                   seconds_text(wait) + " с",
               LogLevel::Warning,
               {{"call", what},
                {"status", reply.status},
                {"reason", reason_of(reply)},
                {"retry_in_s", static_cast<double>(wait.count()) / 1000.0}});
}

bool AgentLoop::settle(CallResult result, const std::string& what, const ApiReply& reply) {
    // A call cut short by the stop is no fault of the site's: no back-off, no registration.
    if (result != CallResult::Ok && stop_.load()) return false;
    if (result != CallResult::Ok) {
        ++figures_.failed_site_calls;
        publish();
    }
    switch (result) {
        case CallResult::Ok:
            if (backoff_.failures() > 0) log_.event("связь с сайтом восстановлена");
            backoff_.reset();
            token_is_new_ = false;
            new_token_refusals_ = 0;
            return true;
        case CallResult::Failed:
            back_off(what, reply);
            return true;
        case CallResult::Refused:
            if (token_is_new_) return refused_new_token(what, reply);
            if (register_again()) {
                token_is_new_ = true;
                next_heartbeat_ = next_poll_ = Clock::now();
                return true;
            }
            if (!stop_.load()) exit_ = 1;
            return false;
    }
    return true;
}

bool AgentLoop::refused_new_token(const std::string& what, const ApiReply& reply) {
    if (++new_token_refusals_ < MAX_NEW_TOKEN_REFUSALS) {
        back_off(what, reply);
        return true;
    }
    log_.event("сайт не принимает и только что выданный токен агента (" + reason_of(reply) + ", " +
               std::to_string(new_token_refusals_) +
               " раза подряд): агент остановлен, проверьте ключ API и агента на сайте");
    exit_ = 1;
    return false;
}

Json AgentLoop::heartbeat_info() const {
    Json last = nullptr;
    if (last_record_) {
        last = {{"time", last_record_->timestamp},
                {"dl", last_record_->dl},
                {"ul", last_record_->ul},
                {"ping", last_record_->ping},
                {"jitter", last_record_->jitter}};
    }
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_);
    return {{"hostname", host_name()}, {"os_info", os_description()},
            {"version", APP_VERSION},  {"uptime", uptime.count()},
            {"time", now_ts()},        {"measuring", measurement_.running()},
            {"last_measurement", last}};
}

bool AgentLoop::heartbeat() {
    next_heartbeat_ = Clock::now() + options_.pace.real(HEARTBEAT_INTERVAL);
    const ApiReply reply = client_.agent_request("heartbeat", heartbeat_info(), "POST");
    return settle(classify(reply), "сигнал сайту", reply);
}

bool AgentLoop::poll() {
    next_poll_ = Clock::now() + options_.pace.real(POLL_INTERVAL);
    const ApiReply reply = client_.agent_request("poll-commands", std::nullopt, "GET");
    const CallResult result = classify(reply);
    if (result != CallResult::Ok) return settle(result, "запрос команд", reply);
    std::vector<std::string> dropped;
    const Json commands = reply.object.value("commands", Json::array());
    for (AgentCommand& command : parse_commands(commands, dropped)) {
        const std::string id = command.id.dump();
        if (!seen_ids_.insert(id).second) {
            log_.event("команда " + id + " уже была получена: не выполняется повторно");
            continue;
        }
        log_.event("получена команда " + id + ": " + command.name, LogLevel::Info,
                   {{"command_id", id}, {"command", command.name}});
        queue_.push_back(std::move(command));
    }
    for (const std::string& entry : dropped) log_.event("команда без id пропущена: " + entry);
    return settle(result, "запрос команд", reply);
}

void AgentLoop::send_status(const AgentCommand& command, CommandStatus status,
                            const std::string& error, const std::optional<Json>& result) {
    client_.agent_command_status(command.id, status_text(status),
                                 error.empty() ? std::nullopt : std::optional(error), result);
}

void AgentLoop::start_next(Clock::time_point now) {
    // A command begins with a word to the site, so it waits out a back-off; the schedule does
    // not, and its results wait for the site instead.
    while (!queue_.empty() && due(quiet_until_)) {
        AgentCommand command = std::move(queue_.front());
        queue_.pop_front();
        const std::string id = command.id.dump();
        if (command.kind == CommandKind::Unknown) {
            log_.event("команда " + id + " не выполнена: неизвестная команда " + command.name);
            send_status(command, CommandStatus::Failed, "неизвестная команда: " + command.name);
            continue;
        }
        if (!command.error.empty()) {
            log_.event("команда " + id + " не выполнена: " + command.error);
            send_status(command, CommandStatus::Failed, command.error);
            continue;
        }
        if (command.kind == CommandKind::Speedtest && !within_budget(command)) {
            send_status(command, CommandStatus::Failed, budget_->refusal(now_ts()));
            continue;
        }
        send_status(command, CommandStatus::Running);
        if (busy_) busy_->drop_sample();
        log_.event("команда " + id + " (" + command.name + "): замер начат");
        measurement_.start(command.kind, command.params);
        current_ = std::move(command);
        return;
    }
    if (!schedule_ || now < next_scheduled_ || stop_.load()) return;
    if (!within_budget(std::nullopt)) {
        schedule_after(now, schedule_->next());
        return;
    }
    // The schedule goes on from the moment the test runs: a postponed one is not made up for.
    if (const auto held = busy_ ? busy_->hold(last_speeds()) : std::nullopt) {
        next_scheduled_ = *held;
        return;
    }
    schedule_after(now, schedule_->next());
    log_.event("замер по расписанию начат");
    measurement_.start(CommandKind::Speedtest, {});
}

std::optional<LastSpeeds> AgentLoop::last_speeds() const {
    if (!last_record_) return std::nullopt;
    return LastSpeeds{last_record_->dl, last_record_->ul};
}

bool AgentLoop::report(const MeasureOutcome& outcome, const std::optional<AgentCommand>& command) {
    const std::string what = command ? "команда " + command->id.dump() : "замер по расписанию";
    figures_.bytes_used += outcome.data_used;
    if (budget_ && !ping_only_kind(command)) {
        budget_->add(outcome.data_used, now_ts());
        figures_.budget_used = budget_->used(now_ts());
    }
    ++(outcome.record ? figures_.runs_done : figures_.runs_failed);
    if (!ping_only_kind(command) && outcome.record) figures_.last = outcome.record;
    publish();
    if (!outcome.record) {
        log_.event(what + ": замер не удался: " + outcome.error, LogLevel::Warning,
                   {{"measurement", what}, {"error", outcome.error}});
        if (command) send_status(*command, CommandStatus::Failed, outcome.error);
        return true;
    }
    const bool ping_only = ping_only_kind(command);
    Json payload = ping_only ? ping_json(*outcome.record) : to_json(*outcome.record);
    if (!ping_only) last_record_ = outcome.record;
    if (command) payload["command_id"] = command->id;
    payload["network_type"] = detect_network_type();
    payload["network_name"] = network_name();
    Json figures = {{"measurement", what}, {"ping_ms", payload["ping"]}};
    if (!ping_only) {
        figures["download_mbps"] = payload["dl"];
        figures["upload_mbps"] = payload["ul"];
    }
    log_.event(what + ": " +
                   (ping_only ? "пинг " + json_text(payload["ping"]) + " мс"
                              : "скачивание " + json_text(payload["dl"]) + " Мбит/с, отдача " +
                                    json_text(payload["ul"]) + " Мбит/с"),
               LogLevel::Info, figures);
    if (unsent_.size() == MAX_UNSENT) {
        log_.event(unsent_.front().what + ": результат не отправлен и вытеснен более новыми");
        unsent_.pop_front();
    }
    unsent_.push_back({std::move(payload), command, what});
    return !due(quiet_until_) || send_reports();
}

bool AgentLoop::send_reports() {
    while (!unsent_.empty()) {
        if (stop_.load()) return false;
        Report& next = unsent_.front();
        const ApiReply sent = client_.agent_report_result(next.payload);
        const CallResult result = classify(sent);
        // Cut short by the stop: the result stays, to be named among those not sent.
        if (result != CallResult::Ok && stop_.load()) return false;
        // A site that is down or fails keeps the result for the next try; one that answers it
        // is wrong (a 4xx) would answer the same again.
        const bool kept = result == CallResult::Refused ||
                          (result == CallResult::Failed &&
                           (sent.status == 0 || sent.status >= HTTP_SERVER_ERROR));
        if (result == CallResult::Ok) {
            next.payload.erase("command_id");
            if (next.command) send_status(*next.command, CommandStatus::Done, "", next.payload);
        } else if (!kept) {
            log_.event(next.what + ": результат не принят сайтом (" + reason_of(sent) + ")");
            if (next.command)
                send_status(*next.command, CommandStatus::Failed, "результат не принят сайтом");
        }
        if (!kept) unsent_.pop_front();
        if (!settle(result, "отправка результата", sent)) return false;
        if (result != CallResult::Ok && (kept || !due(quiet_until_))) return true;
    }
    return true;
}

bool AgentLoop::due(Clock::time_point when) const {
    const auto now = Clock::now();
    return !stop_.load() && now >= quiet_until_ && now >= when;
}

AgentLoop::Clock::time_point AgentLoop::next_wake() const {
    // Unsent results are sent again as soon as the back-off ends, and queued commands begun.
    Clock::time_point site = std::min(next_heartbeat_, next_poll_);
    if (!unsent_.empty() || (!queue_.empty() && !measurement_.running())) site = quiet_until_;
    Clock::time_point wake = std::max(site, quiet_until_);
    // While a measurement runs its end wakes the loop; a schedule that fell due meanwhile must
    // not, or the loop would wake at once, again and again, until then.
    if (schedule_ && !measurement_.running()) wake = std::min(wake, next_scheduled_);
    return wake;
}

void AgentLoop::wait_until(Clock::time_point until) const {
    while (!stop_.load() && !measurement_.finished()) {
        const auto now = Clock::now();
        if (now >= until) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, WAKE_STEP));
    }
}

void AgentLoop::shut_down() {
    // A measurement that ended just before the signal still counts: it is logged, and its
    // result is named among those not sent, for no new call goes to the site after a stop.
    if (measurement_.finished()) report(measurement_.take(), std::exchange(current_, std::nullopt));
    for (const Report& lost : unsent_)
        log_.event(lost.what + ": результат не отправлен до остановки агента");
    // Never begun, so nothing to tell the site: it gives up on them by itself.
    if (!queue_.empty())
        log_.event("не выполнено команд из очереди: " + std::to_string(queue_.size()));
    if (measurement_.running()) {
        measurement_.cancel();
        measurement_.take();
        if (current_) {
            log_.event("команда " + current_->id.dump() + ": замер прерван остановкой агента");
            // The one call after a stop: the site waits on this command, which it saw begin. It
            // goes out in spite of the stop, and is given little time.
            client_.stop_when(nullptr);
            client_.limit_calls_to(FAREWELL_SECONDS);
            send_status(*current_, CommandStatus::Failed, STOPPED);
        }
    }
    if (exit_ == 0)
        log_.event("агент остановлен");
    else
        log_.event("агент остановлен из-за ошибки", LogLevel::Error, {{"status", exit_}});
}

int agent_run(const std::shared_ptr<Config>& config, const AgentOptions& options,
              const std::atomic<bool>& stop) {
    const std::filesystem::path path = config->dir() / "agent.lock";
    const FileLock lock(path);
    if (!lock.opened())
        return fail("файл блокировки агента не открывается: " + path.string() +
                    " (проверьте права на папку данных)");
    if (!lock.held())
        return fail("агент для этой папки данных уже запущен (процесс " +
                    std::to_string(lock.holder()) + ")");
    return AgentLoop(config, options, stop).run();
}

}  // namespace mrv::cli
