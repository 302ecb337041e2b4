#pragma once
// The test page: server pill, speedometer and graph in the main card, start and stop buttons,
// the status line, the four metric cards and the server count. It follows the test controller
// itself: the catalogue, the chosen server and every report of the run under way. A completed
// result waits a moment for the site's answer to saving it, then the page asks for it to be shown.

#include <QWidget>

#include <optional>
#include <string>

#include "engine/engine_events.h"
#include "engine/result_record.h"
#include "engine/server.h"
#include "site/saved_measurement.h"

class QLabel;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace mrv::ui {
class Gauge;
class SpeedGraph;
class Theme;
}  // namespace mrv::ui

namespace mrv::app {

class AccountController;
class MetricCards;
class TestController;
enum class RunEnd;

class TestPage : public QWidget {
    Q_OBJECT

public:
    TestPage(QWidget* parent, mrv::ui::Theme& theme, TestController& tests,
             const AccountController& account);
    // Where the user's next step is: the stop button while a test runs, else the start button.
    QWidget* next_action() const;

signals:
    // The pill was pressed: the user wants to choose the server.
    void server_picker_requested();
    // A completed test's result is to be shown with the site's answer to saving it (empty while
    // the site has not answered).
    void result_ready(const mrv::ResultRecord& result, const mrv::SavedMeasurement& saved);
    // The site's answer came after the result was shown.
    void result_saved(const mrv::SavedMeasurement& saved);

private:
    QWidget* build_main_card(QWidget* parent, mrv::ui::Theme& theme);
    void connect_tests();
    // The stop button stands below the status line only while a test runs.
    void show_cancel(bool shown);
    // The idle status line: anonymous or signed in, as the account is now.
    QString mode_line() const;
    void show_mode_line();
    // Moves the focus from `from` to `to` when `from` holds the window's focus.
    void pass_focus(QWidget* from, QWidget* to);
    // `colour` is a palette token such as "@danger_text".
    void set_status(const QString& text, const QString& colour);

    void show_server(const std::optional<Server>& server);
    // What the graph shows, for a screen reader: `phase` ("Загрузка") and the peak so far.
    void describe_graph(const QString& phase);
    void show_running();
    void show_idle();
    void show_ping(const PingResult& ping);
    void show_tick(const Tick& tick);
    void show_phase_end(const PhaseEnd& end);
    void show_result(const ResultRecord& result);
    void show_failure(const QString& text);
    void show_run_end(RunEnd end);
    void take_saved(const SavedMeasurement& saved);
    void show_pending_result();

    TestController& tests_;
    const AccountController& account_;
    QPushButton* server_pill_ = nullptr;
    mrv::ui::Gauge* gauge_ = nullptr;
    mrv::ui::SpeedGraph* graph_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QShortcut* stop_key_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* servers_line_ = nullptr;
    MetricCards* metrics_ = nullptr;
    QVBoxLayout* card_layout_ = nullptr;

    // The latest completed result, the site's answer to saving it, and whether it was shown.
    struct Pending {
        ResultRecord result;
        SavedMeasurement saved;
        bool shown = false;
    };
    std::optional<Pending> pending_;
};

// The pill's name for a screen reader: the server's name without cutting or decoration.
QString server_pill_name(const std::optional<std::string>& name);
// Pill text for a chosen server: its name (cut to 33 characters and "…" beyond 34) and "  ›".
QString server_pill_text(const std::optional<std::string>& name);

}  // namespace mrv::app
