#pragma once
// The four figures of a test under the main card, two by two: ping and jitter, download and
// upload, each in its own card with its caption, colour bar and unit; under the ping the latency
// while the line was loaded, and beside it, under the jitter, the responsiveness.

#include <QString>
#include <QWidget>

#include <map>

class QLabel;

namespace mrv::app {

enum class Metric { Ping, Jitter, Download, Upload };

class MetricCards : public QWidget {
    Q_OBJECT

public:
    explicit MetricCards(QWidget* parent);

    // Shows `text` in the card of `metric` and tells screen readers, which hear the card as
    // "Загрузка: 93.4 Мбит/с".
    void set(Metric metric, const QString& text);
    // A speed in the unit the gauge uses for it: "13.14" and "Гбит/с" from 1000 Mbit/s on.
    void set_speed(Metric metric, double mbps);
    // Every card back to "—", no loaded latency and no responsiveness.
    void clear();
    void set_loaded_latency(const QString& text);
    void set_responsiveness(const QString& text);

private:
    struct Card {
        QWidget* frame;
        QLabel* value;
        QLabel* unit_label;
        QString caption, unit;
    };
    QWidget* build_card(Metric metric, const QString& label, const QString& unit,
                        const QString& colour);
    void show_unit(Metric metric, const QString& unit);

    std::map<Metric, Card> cards_;
    // The unit each card starts with and shows again when cleared.
    std::map<Metric, QString> first_units_;
    QLabel* loaded_ = nullptr;
    QLabel* responsiveness_ = nullptr;
};

}  // namespace mrv::app
