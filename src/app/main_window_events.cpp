// What reaches the window from elsewhere: the catalogue, the location and the saved result from
// the workers, and the reports of the run under way from the test controller.

#include <QLabel>
#include <QTimer>

#include "app/dialogs/result_dialog.h"
#include "app/main_window.h"
#include "app/pages/test_page.h"
#include "app/schedule.h"
#include "engine/speed_test_engine.h"
#include "site/api_client.h"
#include "site/figure_text.h"
#include "site/result_record_json.h"
#include "ui/dialog_slot.h"
#include "ui/gauge.h"
#include "ui/speed_graph.h"
#include "ui/window_helpers.h"
#include "util/format.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

// Empty parts are skipped, so no separator is left dangling: "A" and "" give "A", while "A" and
// "B" give "A · B". With all parts empty the result is empty, which apply_geo tests for.
QString joined(std::initializer_list<std::string> parts) {
    QStringList out;
    for (const auto& p : parts)
        if (!p.empty()) out << QString::fromStdString(p);
    return out.join(" · ");
}

// Any phase other than Download gets the upload badge.
QString phase_badge(Phase phase) {
    return phase == Phase::Download ? QStringLiteral("ЗАГРУЗКА") : QStringLiteral("ОТДАЧА");
}

QString one_decimal(double value) {
    return QString::fromStdString(format_fixed(value, 1));
}

}  // namespace

// The parameter is empty after the move, so the engine and the count below both read the stored
// list.
void MainWindow::apply_servers(std::vector<Server> list) {
    servers = std::move(list);
    engine->set_servers(servers);
    if (test_page)
        test_page->lbl_sponsor->setText(QString("Доступно серверов: %1").arg(servers.size()));
}

// Only the text changes; a list loaded earlier stays in place, here and in the engine.
void MainWindow::show_servers_error(const std::string& text) {
    if (test_page)
        test_page->lbl_sponsor->setText("Серверы недоступны: " + QString::fromStdString(text));
}

void MainWindow::apply_geo(const Json& city) {
    // A reply of another type becomes an empty object, so both lookups give empty text and the
    // line falls back to the general word. The value is kept because the result dialog is given it
    // too.
    geo = city.is_object() ? city : Json::object();
    const QString line =
        joined({display_member_text(geo, "provider_name"), display_member_text(geo, "city")});
    if (lbl_geo_) lbl_geo_->setText(line.isEmpty() ? "Интернет" : line);
}

// The badge is set again with each tick, so the gauge shows the right phase even if no separate
// phase report came before.
void MainWindow::show_tick(const Tick& tick) {
    if (!test_page) return;
    test_page->gauge->animate_to(tick.mbps);
    test_page->graph->add(tick.mbps);
    test_page->gauge->set_phase(phase_badge(tick.phase).toStdString());
    test_page->lbl_status->setText(QString::fromStdString(format_bytes(tick.bytes) + " · " +
                                                          format_fixed(tick.elapsed, 0) + " с"));
}

void MainWindow::show_phase(Phase phase) {
    if (test_page) test_page->gauge->set_phase(phase_badge(phase).toStdString());
}

void MainWindow::show_phase_end(const PhaseEnd& end) {
    // Reports can arrive while there is no test page; they are then dropped.
    if (!test_page) return;
    const bool download = end.phase == Phase::Download;
    test_page->set_metric(download ? "dl" : "ul", one_decimal(end.mbps));
    // The upload's figure comes with the result, the download's already.
    if (download)
        test_page->lbl_loaded->setText(
            QString::fromStdString(loaded_latency_line(end.loaded.median, std::nullopt)));
}

void MainWindow::show_ping(const PingResult& ping) {
    if (!test_page) return;
    test_page->set_metric("ping", QString::fromStdString(format_ms(ping.ping)));
    test_page->set_metric("jitter", one_decimal(ping.jitter));
}

void MainWindow::show_failure(const QString& text) {
    show_idle();
    // Set after show_idle, so that the failure text is what remains on the page.
    if (test_page) test_page->set_status(text, "@danger");
    toast("Ошибка", text, ui::ToastKind::Error);
}

// Unlike show_failure this raises no toast, and an end other than Failed leaves the page as
// show_idle set it.
void MainWindow::show_run_end(RunEnd end) {
    show_idle();
    if (end == RunEnd::Failed && test_page) test_page->set_status("Замер не выполнен", "@danger");
}

// Puts the final figures on the page, then prepares the dialog. The dialog opens on whichever
// comes first, the answer to save_result or the delay timer; result_shown makes the later one do
// nothing.
void MainWindow::show_result(const ResultRecord& result) {
    const Json record = to_json(result);
    show_idle();
    const double dl = result.dl;
    const double ul = result.ul;
    if (test_page) {
        test_page->set_metric("dl", one_decimal(dl));
        test_page->set_metric("ul", one_decimal(ul));
        test_page->set_metric("ping", QString::fromStdString(format_ms(result.ping)));
        test_page->set_metric("jitter", one_decimal(result.jitter));
        test_page->lbl_loaded->setText(QString::fromStdString(
            loaded_latency_line(result.loaded_download.median, result.loaded_upload.median)));
        test_page->gauge->set_value(dl, true);
        test_page->gauge->set_phase("ГОТОВО");
        test_page->lbl_status->setText(
            QString::fromStdString(format_speed(dl) + " ↓ · " + format_speed(ul) + " ↑"));
    }
    pending_result = record;
    // Raised before save_result, which passes the number along with the request. If result 5 is
    // current when the answer for 4 arrives, apply_saved sees the difference and drops it.
    ++result_number;
    // Cleared together with the flag below, so an earlier test's answer cannot appear beside the
    // new figures.
    saved_data = Json::object();
    result_shown = false;
    save_result(result, result_number);
    QTimer::singleShot(schedule::RESULT_DIALOG_DELAY, this, [this] { show_pending_result(); });
    mrv::ui::play_sound("done");
}

void MainWindow::apply_saved(const ApiReply& reply, std::uint64_t result) {
    if (result != result_number) return;
    // A refused or malformed answer becomes an empty object, so the dialog still opens, just
    // without the site's data.
    saved_data = reply.status == 200 && reply.object.is_object() ? reply.object : Json::object();
    // Only the dialog of this result takes the answer; a dialog still open from an earlier test
    // would otherwise link to the new measurement.
    if (result_shown && result_dialog) {
        result_dialog->apply_saved(saved_data);
        return;
    }
    // Opens the dialog if the timer has not done so yet. If it was shown and has since been
    // closed, result_shown ends the call at once and it stays closed.
    show_pending_result();
}

ResultDialog* MainWindow::make_result_dialog(const Json& result, const Json& saved) {
    auto* dialog = new ResultDialog(this, {result, saved, geo, api_->site()});
    connect(dialog, &ResultDialog::copied, this, [this] {
        toast("Скопировано", "Текст результата в буфере обмена.", ui::ToastKind::Success);
    });
    connect(dialog, &ResultDialog::new_test_requested, this, [this] {
        // The page is switched first, so the new run is seen from its start.
        show_page(Page::Test);
        start_test();
    });
    return dialog;
}

void MainWindow::show_pending_result() {
    if (result_shown || !pending_result) return;
    // Set before the dialog is built, so a failure in building it is not tried again by the other
    // trigger.
    result_shown = true;
    try {
        // An exception must not escape into Qt's event loop, from which this is called, so it is
        // caught below and written to stderr.
        ui::reopen(result_dialog,
                   [this] { return make_result_dialog(*pending_result, saved_data); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "result dialog: %s\n", e.what());
    }
}

}  // namespace mrv::app
