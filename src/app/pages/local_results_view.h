#pragma once
// "На этом компьютере": the results kept on this computer, under the site's history. A chart of
// the latest runs, the results newest first in pages, and the buttons to export or delete them,
// all done through the local results' controller.

#include <QWidget>

#include "ui/toast_kind.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mrv::app {

class LocalResultsController;
class ResultsChart;
struct Desktop;
struct LocalResultsPage;

class LocalResultsView : public QWidget {
    Q_OBJECT

public:
    // `desktop` asks where an export goes and whether to delete; it outlives the view.
    LocalResultsView(LocalResultsController& results, const Desktop& desktop, QWidget* parent);

    // Loads the first page afresh.
    void reload();
    // How many results the list shows.
    int shown() const { return shown_; }

private:
    // A page at offset 0 replaces the list; a later one is added to its end.
    void show_page(const LocalResultsPage& page);
    void clear_list();
    void export_results();
    void clear_results();
    void toast(const QString& title, const QString& message, ui::ToastKind kind);

    LocalResultsController& results_;
    const Desktop& desktop_;
    ResultsChart* chart_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* more_ = nullptr;
    QLabel* note_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    int shown_ = 0;
};

}  // namespace mrv::app
