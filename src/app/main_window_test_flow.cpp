// The flow of a test on the window's side: start-up loading, starting and stopping a run through
// the test controller, what the test page shows while it runs and after, and saving the result.

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>

#include "app/controllers/account_controller.h"
#include "app/controllers/test_controller.h"
#include "app/main_window.h"
#include "app/pages/test_page.h"
#include "engine/run_plan.h"
#include "engine/speed_test_engine.h"
#include "results/result_store.h"
#include "site/api_client.h"
#include "site/measurement_body.h"
#include "site/network_type.h"
#include "site/result_record_json.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"
#include "util/clock.h"
#include "util/json_text.h"

namespace mrv::app {
void MainWindow::load_initial() {
    // The catalogue, the location and (signed in) the profile are asked for side by side.
    background_.run(
        "catalogue", this,
        [api = api_, key = settings().api_key()] { return api->fetch_catalogue(key); },
        [this](const ServerCatalogue& reply) {
            if (reply.servers.empty())
                show_servers_error(reply.problem);
            else
                apply_servers(reply.servers);
        });
    // Without an answer the header keeps its "looking up" text.
    background_.run(
        "location", this, [api = api_] { return api->geo_city(); },
        [this](const ApiReply& city) {
            if (city.status == 200) apply_geo(city.object);
        });
    if (account_->signed_in()) account_->load_profile(std::nullopt);
}

void MainWindow::start_test() {
    if (tests_->running()) return;
    if (servers.empty()) {
        toast("Серверы загружаются", "Подождите пару секунд и попробуйте снова.",
              ui::ToastKind::Info);
        load_initial();
        return;
    }
    // The run keeps the settings of this moment, whatever the settings dialog changes meanwhile.
    tests_->start(plan_run(settings(), {.server = selected_server}));
}

void MainWindow::cancel_test() {
    tests_->stop();
}

void MainWindow::connect_tests() {
    connect(tests_, &TestController::started, this, &MainWindow::show_running);
    connect(tests_, &TestController::stopping, this, [this] {
        if (test_page) test_page->lbl_status->setText("Останавливаем…");
    });
    connect(tests_, &TestController::ping_measured, this, &MainWindow::show_ping);
    connect(tests_, &TestController::phase_started, this, &MainWindow::show_phase);
    connect(tests_, &TestController::ticked, this, &MainWindow::show_tick);
    connect(tests_, &TestController::phase_finished, this, &MainWindow::show_phase_end);
    connect(tests_, &TestController::completed, this, &MainWindow::show_result);
    connect(tests_, &TestController::failed, this, &MainWindow::show_failure);
    connect(tests_, &TestController::broke_off, this, &MainWindow::show_run_end);
}

void MainWindow::show_running() {
    if (!test_page) return;
    test_page->btn_start->setEnabled(false);
    test_page->btn_start->setText("ТЕСТ ИДЁТ…");
    test_page->show_cancel(true);
    for (const auto& [key, label] : test_page->metrics) test_page->set_metric(key, "—");
    test_page->lbl_loaded->clear();
    test_page->gauge->start();
    test_page->graph->clear();
    test_page->gauge->set_phase("ПОИСК СЕРВЕРА…");
    test_page->set_status("Подготовка…", "@muted");
}

void MainWindow::show_idle() {
    if (!test_page) return;
    test_page->btn_start->setEnabled(true);
    test_page->btn_start->setText("НАЧАТЬ ТЕСТ");
    test_page->show_cancel(false);
    test_page->gauge->stop();
}

void MainWindow::save_result(const ResultRecord& record, std::uint64_t number) {
    const std::string network_type = detect_network_type();
    Json body = measurement_body(to_json(record), settings().device_id(),
                                 QSysInfo::machineHostName().toStdString(), network_type, geo);
    const LocalResult local{.record = record,
                            .connection_type = network_type,
                            .connection_name = display_member_text(geo, "provider_name")};
    // Kept here first, so that a site that never answers costs the computer's copy nothing.
    struct Saved {
        ApiReply reply;
        KeptResult kept;
    };
    background_.run(
        "saving", this,
        [api = api_, body = std::move(body), local, store = local_results_path()] {
            Saved saved{.kept = keep_result(store, local, now_ts())};
            try {
                saved.reply = api->save_measurement(body);
            } catch (const std::exception&) {
                // no answer: status 0 and an empty object
            }
            if (saved.kept.id != 0 && saved.reply.status == 200) {
                const std::string id = display_member_text(saved.reply.object, "measurement_id");
                try {
                    ResultStore(store).mark_saved(saved.kept.id,
                                                  id.empty() ? std::nullopt : std::optional(id));
                } catch (const StoreError&) {
                    // The result stays kept, only without the site's id.
                }
            }
            return saved;
        },
        [this, number](const Saved& saved) {
            apply_saved(saved.reply, number);
            report_kept(saved.kept);
        });
}

void MainWindow::update_server_pill() {
    if (!test_page) return;
    std::optional<std::string> name;
    if (selected_server) name = selected_server->name;
    test_page->server_pill->setText(server_pill_text(name));
}

}  // namespace mrv::app
