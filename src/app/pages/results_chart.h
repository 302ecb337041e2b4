#pragma once
// Download and upload of the latest kept runs over time, drawn in the graph's manner: two smooth
// lines on a faint grid, the newest run at the right edge. Without runs it says so in words.

#include <QStringList>
#include <QWidget>

class QLabel;

#include <cstdint>
#include <vector>

namespace mrv::app {

struct ChartPoint {
    std::int64_t timestamp = 0;  // Unix seconds
    double download = 0.0;       // Mbit/s
    double upload = 0.0;
};

// The chart's scale for runs up to `highest` Mbit/s: its top in Mbit/s, the numbers along it from
// the bottom, and their unit, which is the gauge's: Гбит/с once the top reaches 1000 Mbit/s.
struct ChartScale {
    double top = 0.0;
    QStringList labels;
    QString unit;
};
ChartScale chart_scale(double highest);

class ResultsChart : public QWidget {
    Q_OBJECT

public:
    explicit ResultsChart(QWidget* parent = nullptr);

    // Oldest first.
    void set_points(std::vector<ChartPoint> points);
    const std::vector<ChartPoint>& points() const { return points_; }
    // The numbers along the scale, bottom to top, and their unit; no numbers while there are
    // no runs.
    ChartScale scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ChartPoint> points_;
    QLabel* empty_;
};

}  // namespace mrv::app
