#pragma once
// The speed test on the window's side: the server catalogue and the choice among it, where the
// site locates the user, one run of the engine at a time on a worker, and the completed result's
// way to this computer's store and the site. Every report of the engine carries its run's number;
// those of a run that is over (stopped, failed, or replaced by the next) are dropped here, so the
// page only ever hears of the current run. Results are numbered too: the site's answer to saving
// one that a later result has replaced changes nothing.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/controllers/engine_bridge.h"
#include "app/controllers/result_saver.h"
#include "engine/engine_events.h"
#include "engine/result_record.h"
#include "engine/server.h"
#include "site/geo.h"
#include "site/outcome.h"
#include "site/saved_measurement.h"

namespace mrv {
class ApiClient;
class Config;
class SpeedTestEngine;
struct ServerCatalogue;
}  // namespace mrv

namespace mrv::app {

class Background;

class TestController : public QObject {
    Q_OBJECT

public:
    // `bridge` is the engine's observer; `background` runs the engine's runs and the site's calls.
    TestController(std::shared_ptr<Config> config, std::shared_ptr<ApiClient> site,
                   std::shared_ptr<SpeedTestEngine> engine, std::shared_ptr<EngineBridge> bridge,
                   Background& background, QObject* parent = nullptr);

    // The catalogue and the location, each asked for on a worker.
    void load_catalogue();
    void locate();
    // What the loads brought back: servers or why there are none; the location or why not.
    void apply_catalogue(const ServerCatalogue& catalogue);
    void apply_location(const Outcome<Geo>& answer);
    const std::vector<Server>& servers() const { return servers_; }
    const Geo& geo() const { return geo_; }
    // The engine the runs use and the observer it reports to.
    const SpeedTestEngine& engine() const { return *engine_; }
    EngineBridge& bridge() const { return *bridge_; }

    // The server of the next runs, kept in the settings for the next start; nothing for the
    // automatic choice (the fastest).
    void select(const std::optional<Server>& server);
    const std::optional<Server>& selected() const { return selected_; }

    // Starts a run against the chosen server with the settings of this moment, unless one is
    // under way; without a catalogue it says so and asks for it again instead.
    void start();
    // Asks the run under way to stop; it ends with broke_off(Stopped) once the engine lets go, or
    // after schedule::STOP_GRACE, whichever comes first.
    void stop();
    // Tells the latest run to end, also one already over here whose worker is still winding down;
    // for when the window goes.
    void abandon();

    bool running() const { return run_ != 0; }
    // The number of the run under way; 0 when none is.
    std::uint64_t run() const { return run_; }

signals:
    void catalogue_loaded(std::size_t servers);
    void catalogue_failed(const QString& reason);
    // A start found no catalogue; it is being loaded again.
    void catalogue_missing();
    void located(const mrv::Geo& geo);
    void server_selected(const std::optional<mrv::Server>& server);
    // The server kept from an earlier pick is not in the catalogue: automatic for now.
    void kept_server_gone();

    void started();
    void stopping();
    void ping_measured(const mrv::PingResult& ping);
    void phase_started(mrv::Phase phase);
    void ticked(const mrv::Tick& tick);
    void phase_finished(const mrv::PhaseEnd& end);
    // The run has ended with a record; it is being saved.
    void completed(const mrv::ResultRecord& record);
    // The site's answer to saving the latest result; empty when there is none.
    void result_saved(const mrv::SavedMeasurement& saved);
    // What keeping the latest result on this computer came to.
    void result_kept(const mrv::KeptResult& kept);
    // The run has ended: the engine failed and says why.
    void failed(const QString& text);
    // The run has ended without a record: stopped, or failed with nothing more to say.
    void broke_off(mrv::app::RunEnd end);

private:
    bool is_current(std::uint64_t run) const { return run != 0 && run == run_; }
    // Re-emits `report` as `signal` while its run is the current one.
    template <class Arg>
    void pass_on(void (EngineBridge::*report)(std::uint64_t, Arg),
                 void (TestController::*signal)(Arg));
    // Ends the current run when `report` is of it, then hands its value to `handle`.
    template <class Arg, class Handler>
    void on_end(void (EngineBridge::*report)(std::uint64_t, Arg), Handler handle);
    void complete(const ResultRecord& record);
    // Selects the kept server when the catalogue lists it, else the automatic choice.
    void take_kept_server();

    std::shared_ptr<Config> config_;
    std::shared_ptr<ApiClient> site_;
    std::shared_ptr<SpeedTestEngine> engine_;
    std::shared_ptr<EngineBridge> bridge_;
    Background& background_;
    ResultSaver saver_;
    std::vector<Server> servers_;
    std::optional<Server> selected_;
    Geo geo_;
    std::uint64_t run_ = 0;
    std::uint64_t runs_started_ = 0;
    std::uint64_t results_ = 0;  // completed so far; the latest one's number
    // Set by stop(); read by the run's worker once the engine has let go.
    std::shared_ptr<std::atomic<bool>> stop_requested_;
};

}  // namespace mrv::app
