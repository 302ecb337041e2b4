#pragma once
// "На этом компьютере": the results kept on this computer, under the site's history. A chart of
// the latest runs, the results newest first in pages, and the buttons to export or delete them.

#include <QWidget>

#include <cstdint>
#include <vector>

#include "results/local_result.h"
#include "ui/page_parts.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mrv::app {

class ResultsChart;

// What the window loaded for the section.
struct LocalResultsPage {
    std::vector<LocalResult> results;  // newest first, from `offset` on
    int offset = 0;
    std::int64_t total = 0;           // how many are kept
    std::vector<LocalResult> recent;  // the latest runs for the chart, newest first
    std::string error;                // why nothing could be read; empty when it was
};

class LocalResultsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int PAGE = 50;
    static constexpr int CHART_RUNS = 30;

    explicit LocalResultsView(QWidget* parent);

    // A page at offset 0 replaces the list; a later one is added to its end.
    void show_page(const LocalResultsPage& page);
    int shown() const { return shown_; }

    ResultsChart* chart = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_more = nullptr;

signals:
    void export_requested();
    void clear_requested();
    // The next page, from `offset`.
    void more_requested(int offset);

private:
    QLabel* note_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    int shown_ = 0;
};

}  // namespace mrv::app
