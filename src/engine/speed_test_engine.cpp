/*
 * Takes one run at a time from a settled plan to a finished record: it plans the route, finds a
 * server if none was given, measures ping and idle responsiveness, then runs the download and the
 * upload phase and puts the figures together. Progress, results and failures go to the observer;
 * the caller gets the record, or nothing after a failure or a cancel that cut the run short. A
 * cancel may come from another thread, so the steps look at its flag in between.
 */
#include "engine/speed_test_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/responsiveness_prober.h"
#include "engine/run_route.h"
#include "net/socket_registry.h"
#include "net/tcp_socket.h"
#include "net/tls_context.h"
#include "net/url.h"
#include "platform/heap_policy.h"
#include "settings/run_limits.h"
#include "settings/settings.h"
#include "util/ascii.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/log.h"
#include "util/version.h"

namespace mrv {

// A missing observer is replaced by a plain EngineObserver, and the server list starts empty
// rather than null, so neither needs a null test later. The config may be null, and run_on_route
// tests for that.
SpeedTestEngine::SpeedTestEngine(std::shared_ptr<Config> config,
                                 std::shared_ptr<EngineObserver> observer)
    : config_(std::move(config)),
      observer_(observer ? std::move(observer) : std::make_shared<EngineObserver>()),
      servers_(std::make_shared<const std::vector<Server>>()),
      sockets_(std::make_shared<SocketRegistry>()),
      ssl_ctx_(std::make_shared<TlsContext>()) {}

// The registry is shared with the probes, so dropping the engine's pointer alone need not close
// the sockets still in it.
SpeedTestEngine::~SpeedTestEngine() {
    sockets_->close_all();
}

// The list is replaced whole and never edited, so a search that already took the old pointer goes
// on with an unchanged list.
void SpeedTestEngine::set_servers(std::vector<Server> servers) {
    auto list = std::make_shared<const std::vector<Server>>(std::move(servers));
    std::lock_guard lock(servers_mutex_);
    servers_ = std::move(list);
}

std::shared_ptr<const std::vector<Server>> SpeedTestEngine::servers() const {
    std::lock_guard lock(servers_mutex_);
    return servers_;
}

// The loader has no lock, unlike the server list: set it before a run can be loading the
// catalogue.
void SpeedTestEngine::set_server_loader(ServerLoader loader) {
    server_loader_ = std::move(loader);
}

void SpeedTestEngine::set_loaded_latency(bool on) {
    loaded_latency_.store(on);
}

std::optional<PingResult> SpeedTestEngine::measure_ping(const Server& server, const Route& route,
                                                        int count) {
    ssl_ctx_->load();  // before the first probe's clock starts
    return LatencyProbe(ssl_ctx_, sockets_, CONNECT_TIMEOUT, route)
        .measure(server, stop_event_, count);
}

Responsiveness SpeedTestEngine::measure_idle_responsiveness(const Server& server,
                                                            const Route& route) {
    ResponsivenessProber prober(probe_target(server), ssl_ctx_, route);
    // Returns at whichever comes first, enough probes, the time limit or a cancel; finish() then
    // cuts off the probes still under way and judges by those that finished.
    prober.wait_for(IDLE_RESPONSIVENESS_PROBES,
                    ResponsivenessProber::Clock::now() + IDLE_RESPONSIVENESS_LIMIT, cancelled_);
    return prober.finish();
}

std::string SpeedTestEngine::probe_target(const Server& server) const {
    // The upload endpoint doubles as the probes' tiny object; unlike the download address it gets
    // no ckSize parameter.
    return endpoint(server, Phase::Upload);
}

void SpeedTestEngine::report_status(const std::string& text) const noexcept {
    report([&text](EngineObserver& observer, std::uint64_t run) { observer.on_status(run, text); });
}

// An empty download path becomes garbage.php with ckSize added, while a path of
// garbage.php?cksize=20 stays as given. The search runs on a lower-case copy, so a size already
// there counts in whatever case it is written, and the address itself keeps its case.
std::string SpeedTestEngine::endpoint(const Server& server, Phase phase) const {
    const bool download = phase == Phase::Download;
    std::string path = download ? server.download_path : server.upload_path;
    if (path.empty()) path = download ? "garbage.php" : "empty.php";
    std::string address = build_endpoint(server.address, path);
    if (download) {
        const std::string lower = to_lower_ascii(address);
        if (lower.find("garbage.php") != std::string::npos &&
            lower.find("cksize=") == std::string::npos)
            address = append_query(address, "ckSize=" + std::to_string(ck_size_));
    }
    return address;
}

std::vector<Server> SpeedTestEngine::load_servers(const std::string& api_key) {
    return load_catalogue(api_key).servers;
}

// Without a loader the catalogue comes back empty with the fault None, which a run then reports as
// having no servers.
ServerCatalogue SpeedTestEngine::load_catalogue(const std::string& api_key) {
    ServerCatalogue catalogue;
    if (server_loader_)
        catalogue = server_loader_(
            api_key, [this](const std::string& text) { report_status(text); }, cancelled_);
    // An empty answer replaces the list too, so servers known before a failed load are gone after
    // it.
    set_servers(catalogue.servers);
    return catalogue;
}

void SpeedTestEngine::cancel() {
    // The flags go up before the sockets close, so a worker whose connection breaks already finds
    // the reason set.
    cancelled_.store(true);
    stop_event_.set();
    close_all_sockets();
}

void SpeedTestEngine::cancel(std::uint64_t run) {
    // Remembered before the comparison: a cancel for run 7 while run 6 is under way leaves run 6
    // alone, and run 7 finds it when it starts.
    cancelled_run_.store(run);
    if (run_number_.load() == run) cancel();
}

void SpeedTestEngine::close_all_sockets() {
    sockets_->close_all();
}

void SpeedTestEngine::fail(FailureCode code, const std::string& text) const noexcept {
    report([&](EngineObserver& observer, std::uint64_t run) {
        observer.on_failed(run, {code, text});
    });
}

std::chrono::duration<double> SpeedTestEngine::phase_length(std::chrono::duration<double> planned) {
    // Tested before the clamp because NaN compares false with both bounds and would pass through
    // it unchanged.
    if (!std::isfinite(planned.count()))
        throw std::invalid_argument("длительность фазы не является числом");
    return std::clamp<std::chrono::duration<double>>(planned, run_limits::SHORTEST_PHASE,
                                                     run_limits::LONGEST_PHASE);
}

std::optional<ResultRecord> SpeedTestEngine::run_test(const RunPlan& plan, bool silent,
                                                      std::uint64_t run) {
    // A second caller waits here until the run under way has returned, as the flags and counters
    // below serve one run.
    const std::lock_guard one_at_a_time(run_mutex_);
    // Published before the flags are cleared. A cancel for this run that lands in between has its
    // flags wiped, but it stored cancelled_run_ first, and that is read after the clearing.
    run_number_.store(run);
    stop_event_.clear();
    cancelled_.store(false);
    run_bytes_.store(0);
    // A stop pressed before this worker got here still counts.
    if (run != 0 && cancelled_run_.load() == run) cancel();
    std::optional<ResultRecord> record;
    // The steps may throw, as the server search does past its time limit or phase_length for a
    // length that is not finite. Here that becomes one failure report and an empty record.
    try {
        record = run_steps(plan, silent);
    } catch (const std::exception& failure) {
        fail(FailureCode::Exception, std::string("Ошибка замера: ") + failure.what());
        record.reset();
    }
    if (cancelled_.load()) report_status("Замер отменён");
    // The window and the agent rest for hours between runs: the run's peak does not stay.
    return_free_heap();
    return record;
}

std::optional<ResultRecord> SpeedTestEngine::run_steps(const RunPlan& plan, bool silent) {
    // Listed once, so the route planned before the run and the connection named after it are told
    // from the same list.
    const auto interfaces = list_network_interfaces();
    std::variant<Route, RouteError> planned = plan_route(plan, interfaces);
    if (const auto* error = std::get_if<RouteError>(&planned)) {
        fail(FailureCode::Exception, error->text);
        return std::nullopt;
    }
    Route& route = std::get<Route>(planned);
    // A named interface missing from a successful route means plan_route fell back to the system's
    // route, which the log should show.
    if (plan.net_interface && !plan.source && !route.net_interface)
        log_entry(
            LogCategory::Engine, LogLevel::Info,
            "сетевой интерфейс " + *plan.net_interface + " недоступен, замер идёт через любой");
    // Each run gets a new meter, set before the first connection is opened, so that its total
    // covers this run alone.
    route.meter = std::make_shared<WireMeter>();
    std::optional<ResultRecord> record = run_on_route(plan, route, interfaces, silent);
    if (!record) return record;
    // Every connection of the run has closed by now, and been counted as it did; where the system
    // counts none, the record keeps the estimate from the bodies' bytes.
    if (const std::optional<SocketTraffic> moved = route.meter->total())
        record->data_used = {.download_bytes = moved->received, .upload_bytes = moved->sent};
    // Reported only after the traffic figures are settled, so the observer and the caller get the
    // same record.
    if (!silent) {
        report([&record](EngineObserver& observer, std::uint64_t run) {
            observer.on_result(run, *record);
        });
        report_status("Замер завершён");
    }
    return record;
}

std::optional<ResultRecord> SpeedTestEngine::run_on_route(const RunPlan& plan, const Route& route,
                                                          const Interfaces& interfaces,
                                                          bool silent) {
    const IpFamily family = route.family;
    std::optional<Server> server = plan.server;
    CatalogueFault catalogue_fault = CatalogueFault::None;
    if (!server) {
        // The catalogue is fetched only when no servers are known; otherwise the fault stays None
        // and the search uses the list at hand.
        if (servers()->empty())
            catalogue_fault =
                load_catalogue(config_ ? Settings(config_).api_key() : std::string()).fault;
        if (std::optional<ChosenServer> best = find_best_server(std::nullopt, silent, route))
            server = std::move(best->server);
        // Looked at before the missing server is judged, so a search cut short by a cancel is not
        // reported as a lack of servers.
        if (cancelled_.load()) return std::nullopt;
    }
    const std::string in_family =
        family == IpFamily::Any ? "" : std::string(" с адресом ") + ip_family_label(family);
    if (!server) {
        // The same words for the user; the code tells an empty catalogue, a site that gave none
        // and servers that never answered apart.
        const FailureCode code = catalogue_fault != CatalogueFault::None ? FailureCode::SiteFailed
                                 : servers()->empty()                    ? FailureCode::NoServers
                                                      : FailureCode::ServerSilent;
        fail(code, "Нет доступных серверов" + in_family);
        return std::nullopt;
    }
    if (!silent) report_status("Проверка задержки: " + server->name);
    const std::optional<PingResult> latency = measure_ping(*server, route);
    if (!latency) {
        // Only a run held to one family asks whether the server has such an address at all; under
        // Any in_family is empty and the server simply counts as silent.
        if (!in_family.empty() && !has_address(host_port(server->address).host, family))
            fail(FailureCode::ServerSilent,
                 std::string("У сервера нет адреса ") + ip_family_label(family));
        else
            fail(FailureCode::ServerSilent, "Сервер не отвечает");
        return std::nullopt;
    }
    if (!silent) {
        report([measured = *latency](EngineObserver& observer, std::uint64_t run) {
            observer.on_ping(run, measured);
        });
    }
    if (cancelled_.load()) return std::nullopt;
    // With loaded latency off, the idle probes are skipped and the record keeps an empty
    // Responsiveness.
    const Responsiveness idle_responsiveness =
        loaded_latency_.load() ? measure_idle_responsiveness(*server, route) : Responsiveness{};
    if (cancelled_.load()) return std::nullopt;

    const std::chrono::duration<double> length = phase_length(plan.phase_length);
    // In all these arrays index 0 is the download and 1 the upload.
    double speeds[2] = {0.0, 0.0};
    std::uint64_t bytes[2] = {0, 0};
    LoadedLatency loaded[2];
    Responsiveness responsiveness[2];
    TcpFigures tcp[2];
    std::vector<PhaseLoad> loads;
    std::optional<double> cpu_per_gb[2];
    std::optional<IpFamily> used_family;
    std::optional<std::string> local_address;
    const Phase phases[2] = {Phase::Download, Phase::Upload};
    const char* titles[2] = {"Скачивание", "Отдача"};
    // The phases run one after the other, and a download that fails or is cancelled ends the run
    // before any upload.
    for (int i = 0; i < 2; ++i) {
        if (!silent) {
            report_status(titles[i]);
            report([phase = phases[i]](EngineObserver& observer, std::uint64_t run) {
                observer.on_phase(run, phase);
            });
        }
        const PhaseOutcome outcome =
            run_phase_workers(phases[i], *server, length,
                              connection_count(phases[i], plan.connections), route, silent);
        // Added before the cancel is looked at, so the bytes of a phase that was cut short still
        // count.
        run_bytes_.fetch_add(outcome.bytes);
        if (cancelled_.load()) return std::nullopt;
        speeds[i] = outcome.speed;
        bytes[i] = outcome.bytes;
        loaded[i] = outcome.loaded;
        responsiveness[i] = outcome.responsiveness;
        tcp[i] = outcome.tcp;
        loads.push_back(outcome.load);
        cpu_per_gb[i] = outcome.cpu_seconds_per_gb;
        // The first phase that can tell the family or the local address settles it; the upload
        // only fills in what the download left open.
        if (!used_family) used_family = outcome.family;
        if (!local_address) local_address = outcome.local_address;
        // A phase that moved next to nothing measured nothing: say why instead of reporting
        // 0 Mbit/s as a result.
        if (const auto failure = nothing_measured(phases[i], outcome, length)) {
            fail(failure->code, "Ошибка замера: " + failure->text);
            return std::nullopt;
        }
    }
    ResultRecord record = result_record(*server, speeds[0], speeds[1], *latency);
    record.loaded_download = loaded[0];
    record.loaded_upload = loaded[1];
    record.ip_family = used_family;
    // Needs both a known local address and a list of interfaces; without either the record names
    // no connection.
    if (local_address && interfaces) record.connection = connection_at(*local_address, *interfaces);
    record.idle_ping = latency->spread;
    record.responsiveness_idle = idle_responsiveness;
    record.responsiveness_download = responsiveness[0];
    record.responsiveness_upload = responsiveness[1];
    record.tcp_download = tcp[0];
    record.tcp_upload = tcp[1];
    // Comes after the connection is set, because the finding takes it into account along with both
    // phases' loads.
    record.limits = find_limits(loads, record.connection);
    record.client_cpu_seconds_per_gb = {.download = cpu_per_gb[0], .upload = cpu_per_gb[1]};
    // Worked out from the bodies' bytes and whether the server is on https; run_steps overwrites
    // it when the meter has a total.
    const SocketTraffic estimate = wire_estimate({.received = bytes[0], .sent = bytes[1]},
                                                 host_port(server->address).scheme == "https");
    record.data_used = {.download_bytes = estimate.received, .upload_bytes = estimate.sent};
    return record;
}

// Fills only what the server, the speeds and the ping give; run_on_route adds the rest. Half to
// even makes 94.125 into 94.12 and 94.375 into 94.38.
ResultRecord SpeedTestEngine::result_record(const Server& server, double dl, double ul,
                                            const PingResult& latency) const {
    return {.dl = round_half_even(dl, 2),
            .ul = round_half_even(ul, 2),
            .ping = round_half_even(latency.ping, 2),
            .jitter = round_half_even(latency.jitter, 2),
            .server_id = server.id,
            .server = server.name,
            .server_url = server.address,
            .timestamp = now_ts(),
            .version = APP_VERSION};
}

}  // namespace mrv
