// The flow of a test on the window's side: start-up loading, starting and stopping a run through
// the test controller, what the test page shows while it runs and after, and saving the result.

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>

#include "app/account_controller.h"
#include "app/client_app.h"
#include "app/measurement_body.h"
#include "app/test_controller.h"
#include "app/test_page.h"
#include "engine/speed_test_engine.h"
#include "site/api_client.h"
#include "site/network_type.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"

namespace mrv::app {
// Also called by start_test() when the server list is empty, so all of these requests can be
// repeated during one session.
void ClientApp::load_initial() {
    // The catalogue, the location and (signed in) the profile are asked for side by side.
    struct Catalogue {
        Json servers;
        std::string error;  // why there is none
    };
    background_.run(
        "catalogue", this,
        [api = api, key = settings().api_key()] {
            // Caught here so that the reason reaches the window as a value. Left to Background,
            // the exception would only be logged and the callback would not run.
            try {
                return Catalogue{api->fetch_servers(key), {}};
            } catch (const std::exception& e) {
                return Catalogue{Json(), e.what()};
            }
        },
        [this](const Catalogue& reply) {
            // An empty error text marks success, even if the list itself is empty.
            if (reply.error.empty())
                apply_servers(reply.servers);
            else
                show_servers_error(reply.error);
        });
    // Without an answer the header keeps its "looking up" text.
    background_.run(
        "location", this, [api = api] { return api->geo_city(); },
        [this](const ApiReply& city) {
            if (city.status == 200) apply_geo(city.object);
        });
    // No profile view is involved at start-up, so the load carries no ticket.
    if (account->signed_in()) account->load_profile(std::nullopt);
}

void ClientApp::start_test() {
    if (tests->running()) return;
    // The press only triggers a reload; no test is started when the list arrives, so the user has
    // to press again.
    if (servers.empty()) {
        toast("Серверы загружаются", "Подождите пару секунд и попробуйте снова.", "info");
        load_initial();
        return;
    }
    tests->start(selected_server);
}

void ClientApp::cancel_test() {
    // Only asks the controller to stop. The page changes through the signals connected in
    // connect_tests().
    tests->stop();
}

// Meant to run once, after `tests` exists: a second call would add a second set of connections,
// and each signal would then be handled twice.
void ClientApp::connect_tests() {
    connect(tests, &TestController::started, this, &ClientApp::show_running);
    connect(tests, &TestController::stopping, this, [this] {
        if (test_page) test_page->lbl_status->setText("Останавливаем…");
    });
    connect(tests, &TestController::ping_measured, this, &ClientApp::show_ping);
    connect(tests, &TestController::phase_started, this, &ClientApp::show_phase);
    connect(tests, &TestController::ticked, this, &ClientApp::show_tick);
    connect(tests, &TestController::phase_finished, this, &ClientApp::show_phase_end);
    connect(tests, &TestController::completed, this, &ClientApp::show_result);
    connect(tests, &TestController::failed, this, &ClientApp::show_failure);
    connect(tests, &TestController::broke_off, this, &ClientApp::show_run_end);
}

void ClientApp::show_running() {
    if (!test_page) return;
    test_page->btn_start->setEnabled(false);
    test_page->btn_start->setText("ТЕСТ ИДЁТ…");
    test_page->show_cancel(true);
    // Clears the previous run's figures, so a phase that is never reached shows a dash and not an
    // old number.
    for (auto& [key, label] : test_page->metrics) label->setText("—");
    test_page->gauge->start();
    test_page->graph->clear();
    test_page->gauge->set_phase("ПОИСК СЕРВЕРА…");
    test_page->set_status("Подготовка…", palette().muted);
}

// Reverts the button, the cancel control and the gauge's running state from show_running().
// Figures, graph and status text are left alone, so the outcome of the run stays readable.
void ClientApp::show_idle() {
    if (!test_page) return;
    test_page->btn_start->setEnabled(true);
    test_page->btn_start->setText("НАЧАТЬ ТЕСТ");
    test_page->show_cancel(false);
    test_page->gauge->stop();
}

void ClientApp::save_result(const Json& result) {
    // Built on the window's thread, because it reads the settings and `geo`; the worker then owns
    // the finished body.
    Json body =
        measurement_body(result, settings().device_id(), QSysInfo::machineHostName().toStdString(),
                         detect_network_type(), geo);
    background_.run(
        "saving", this,
        [api = api, body = std::move(body)] {
            // Turned into an empty reply so that apply_saved() runs after a failure too. An
            // exception leaving the work would be logged and nothing applied.
            try {
                return api->save_measurement(body);
            } catch (const std::exception&) {
                return ApiReply{};  // no answer: status 0 and an empty object
            }
        },
        [this](const ApiReply& reply) { apply_saved(reply); });
}

void ClientApp::update_server_pill() {
    if (!test_page) return;
    // Unset means no server is selected, while an empty string means the selected one has no
    // usable name. A numeric name such as 5 becomes "5".
    std::optional<std::string> name;
    if (selected_server) {
        const Json n =
            selected_server->is_object() ? selected_server->value("name", Json()) : Json();
        name = n.is_string() ? n.get<std::string>() : (n.is_number() ? n.dump() : "");
    }
    test_page->server_pill->setText(server_pill_text(name));
}

}  // namespace mrv::app
