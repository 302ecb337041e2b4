#pragma once
// The test page: server pill, speedometer and graph in the main card, start and stop buttons,
// the status line, the four metric cards and the server count. The window drives it.

#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mrv::ui {
class Gauge;
class SpeedGraph;
class Theme;
}  // namespace mrv::ui

namespace mrv::app {

class TestPage : public QWidget {
    Q_OBJECT

public:
    TestPage(QWidget* parent, mrv::ui::Theme& theme);

    QPushButton* server_pill = nullptr;
    mrv::ui::Gauge* gauge = nullptr;
    mrv::ui::SpeedGraph* graph = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_cancel = nullptr;
    QLabel* lbl_status = nullptr;
    QLabel* lbl_sponsor = nullptr;
    std::map<std::string, QLabel*> metrics;
    // Shows `text` in the card of `key` ("ping", "jitter", "dl", "ul") and tells screen readers,
    // which hear the card as "Загрузка: 93.4 Мбит/с".
    void set_metric(const std::string& key, const QString& text);
    // Under the ping: the latency while the line was loaded.
    QLabel* lbl_loaded = nullptr;

    // The stop button stands below the status line only while a test runs.
    void show_cancel(bool shown);
    // `colour` is a palette token such as "@danger".
    void set_status(const QString& text, const QString& colour);

signals:
    // Enter or Space on the page (outside a button that takes them), and Escape.
    void start_requested();
    void stop_requested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* build_main_card(QWidget* parent, mrv::ui::Theme& theme);
    QWidget* build_metric_cards(QWidget* parent);
    QWidget* build_metric_card(QWidget* parent, const std::string& key, const QString& label,
                               const QString& unit, const QString& colour);

    QVBoxLayout* card_layout_ = nullptr;
    struct MetricCard {
        QWidget* card;
        QString caption, unit;
    };
    std::map<std::string, MetricCard> cards_;
};

// Pill text for a chosen server: its name (cut to 33 characters and "…" beyond 34) and "  ›".
QString server_pill_text(const std::optional<std::string>& name);

}  // namespace mrv::app
