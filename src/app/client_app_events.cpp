// The window's side of the UI queue: one handler per event kind. Every handler runs on the UI
// thread; one that throws is reported by the pump and the next event is handled as usual.

#include <QLabel>
#include <QTimer>

#include <functional>
#include <unordered_map>

#include "app/client_app.h"
#include "app/result_dialog.h"
#include "app/schedule.h"
#include "app/test_page.h"
#include "engine/speed_test_engine.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"
#include "ui/window_helpers.h"
#include "util/format.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

// Empty parts are left out, so one missing part leaves no stray separator. When all are empty the
// result is empty too, which the "geo" handler uses to choose its fallback text.
QString joined(std::initializer_list<std::string> parts) {
    QStringList out;
    for (const auto& p : parts)
        if (!p.empty()) out << QString::fromStdString(p);
    return out.join(" · ");
}

// Any phase other than "download" gets the upload badge.
QString phase_badge(const Json& phase) {
    return phase == "download" ? QStringLiteral("ЗАГРУЗКА") : QStringLiteral("ОТДАЧА");
}

// A null or a string throws in get<double>(), which ends the calling handler at that point.
QString one_decimal(const Json& v) {
    return QString::fromStdString(format_fixed(v.get<double>(), 1));
}

}  // namespace

// Events with run 0 belong to no particular run and are let through. With active_run at 3, an
// event of run 2 is dropped, while those of run 0 and run 3 are handled.
void ClientApp::handle_event(const Event& event) {
    // Built once, on the first event. emplace keeps the entry that is already there, so if two
    // tables name the same kind, the one listed earlier wins.
    static const auto handlers = [] {
        std::unordered_map<std::string, EventHandler> all;
        for (auto table : {flow_handlers(), page_handlers(), update_handlers()})
            for (auto& [kind, handler] : table) all.emplace(kind, std::move(handler));
        return all;
    }();
    // A run that failed or was stopped can still have events under way (its worker's own end
    // among them) when the next run starts; they must not touch the new one.
    if (event.run != 0 && event.run != active_run) return;
    // A kind without a handler is ignored without a message.
    const auto it = handlers.find(event.kind);
    if (it != handlers.end()) it->second(*this, event.args);
}

ClientApp::HandlerTable ClientApp::flow_handlers() {
    return {
        {"servers",
         [](ClientApp& app, const Json& a) {
             // Anything but an array becomes an empty list, so the size shown below is then 0. The
             // engine gets the list even when there is no test page.
             app.servers = a.at(0).is_array() ? a.at(0) : Json::array();
             app.engine->set_servers(app.servers);
             if (app.test_page)
                 app.test_page->lbl_sponsor->setText(
                     QString("Доступно серверов: %1").arg(app.servers.size()));
         }},
        {"servers_error",
         [](ClientApp& app, const Json& a) {
             if (app.test_page)
                 app.test_page->lbl_sponsor->setText("Серверы недоступны: " +
                                                     QString::fromStdString(display_text(a.at(0))));
         }},
        {"geo",
         [](ClientApp& app, const Json& a) {
             // Kept as an object even for a bad reply, because save_result() later puts it into
             // the measurement body.
             app.geo = a.at(0).is_object() ? a.at(0) : Json::object();
             const QString line = joined({display_member_text(app.geo, "provider_name"),
                                          display_member_text(app.geo, "city")});
             if (app.lbl_geo) app.lbl_geo->setText(line.isEmpty() ? "Интернет" : line);
         }},
        {"tick",
         [](ClientApp& app, const Json& a) {
             // The arguments read here are 0 the phase, 1 the speed, 3 the seconds and 4 the byte
             // count.
             if (!app.test_page) return;
             const double speed = a.at(1).get<double>();
             app.test_page->gauge->animate_to(speed);
             app.test_page->graph->add(speed);
             app.test_page->gauge->set_phase(phase_badge(a.at(0)).toStdString());
             app.test_page->lbl_status->setText(QString::fromStdString(
                 format_bytes(a.at(4)) + " · " + format_fixed(a.at(3).get<double>(), 0) + " с"));
         }},
        {"phase",
         [](ClientApp& app, const Json& a) {
             if (app.test_page) app.test_page->gauge->set_phase(phase_badge(a.at(0)).toStdString());
         }},
        {"phase_done",
         [](ClientApp& app, const Json& a) {
             // Writes the finished phase's speed into its own figure; on_result() overwrites both
             // figures from the record at the end.
             if (app.test_page)
                 app.test_page->metrics[a.at(0) == "download" ? "dl" : "ul"]->setText(
                     one_decimal(a.at(1)));
         }},
        {"ping",
         [](ClientApp& app, const Json& a) {
             if (!app.test_page) return;
             app.test_page->metrics["ping"]->setText(QString::fromStdString(format_ms(a.at(0))));
             app.test_page->metrics["jitter"]->setText(one_decimal(a.at(1)));
         }},
        {"result", [](ClientApp& app, const Json& a) { app.on_result(a.at(0)); }},
        {"saved", [](ClientApp& app, const Json& a) { app.on_saved(a.at(0).get<int>(), a.at(1)); }},
        {"error",
         [](ClientApp& app, const Json& a) {
             const QString text = QString::fromStdString(display_text(a.at(0)));
             // The run is closed first, so the red text set next is the last one written to the
             // status line.
             app.finish_test();
             if (app.test_page) app.test_page->set_status(text, app.palette().red);
             app.toast("Ошибка", text, "error");
         }},
        {"test_failed",
         [](ClientApp& app, const Json& a) {
             // Unlike "error", this shows its text only on the page and raises no toast.
             app.finish_test();
             if (app.test_page)
                 app.test_page->set_status(QString::fromStdString(display_text(a.at(0))),
                                           app.palette().red);
         }},
        // Put by the test worker when a run the user stopped has ended.
        {"stopped", [](ClientApp& app, const Json&) { app.finish_test(); }},
    };
}

void ClientApp::on_result(const Json& record) {
    // Comes before the record is read: a missing member throws in at(), and by then the run is
    // already closed.
    finish_test();
    const double dl = record.at("dl").get<double>();
    const double ul = record.at("ul").get<double>();
    if (test_page) {
        test_page->metrics["dl"]->setText(one_decimal(record.at("dl")));
        test_page->metrics["ul"]->setText(one_decimal(record.at("ul")));
        test_page->metrics["ping"]->setText(QString::fromStdString(format_ms(record.at("ping"))));
        test_page->metrics["jitter"]->setText(one_decimal(record.at("jitter")));
        test_page->gauge->set_value(dl, true);
        test_page->gauge->set_phase("ГОТОВО");
        test_page->lbl_status->setText(
            QString::fromStdString(format_speed(dl) + " ↓ · " + format_speed(ul) + " ↑"));
    }
    // These three are reset together before the save starts. Otherwise the new dialog could show
    // the previous test's answer, or not open because result_shown was still true.
    pending_result = record;
    saved_data = Json::object();
    result_shown = false;
    save_result(record);
    // The dialog opens on whichever comes first, this timer or the answer in on_saved(). The later
    // of the two finds result_shown set and opens nothing, so a slow site delays the dialog by no
    // more than this interval.
    QTimer::singleShot(schedule::RESULT_DIALOG_DELAY, this, [this] { show_pending_result(); });
    mrv::ui::play_sound("done");
}

void ClientApp::on_saved(int status, const Json& reply) {
    // A failed save becomes an empty object, and the dialog opens all the same.
    saved_data = status == 200 && reply.is_object() ? reply : Json::object();
    // Only the dialog of this result takes the answer; a dialog still open from an earlier test
    // would otherwise link to the new measurement.
    if (result_shown && result_dialog) {
        // The cast relies on result_dialog holding what show_pending_result() opened, a
        // ResultDialog.
        static_cast<ResultDialog*>(result_dialog.data())->apply_saved(saved_data);
        return;
    }
    // If the dialog was opened and closed before the answer came, result_shown is still true and
    // this call does nothing.
    show_pending_result();
}

void ClientApp::show_pending_result() {
    if (result_shown || !pending_result) return;
    // Set before the dialog is built, so a constructor that throws is logged once and not tried
    // again by the other caller.
    result_shown = true;
    try {
        result_dialog = open_dialog(
            "result", [this] { return new ResultDialog(this, *pending_result, saved_data); }, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "result dialog: %s\n", e.what());
    }
}

}  // namespace mrv::app
