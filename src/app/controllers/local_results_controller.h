#pragma once
// The results kept on this computer, on the window's side: pages of them read on a worker, their
// export to a file and their deletion, and what keeping a new one came to. The store is opened
// afresh for each piece of work: the command line may write to it meanwhile.

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "results/local_result.h"

namespace mrv {
struct KeptResult;
}  // namespace mrv

namespace mrv::app {

class Background;

// One page of the kept results.
struct LocalResultsPage {
    std::vector<LocalResult> results;  // newest first, from `offset` on
    int offset = 0;
    std::int64_t total = 0;           // how many are kept
    std::vector<LocalResult> recent;  // the latest runs for the chart, newest first (at offset 0)
    std::string error;                // why nothing could be read; empty when it was
};

class LocalResultsController : public QObject {
    Q_OBJECT

public:
    static constexpr int PAGE = 50;
    static constexpr int CHART_RUNS = 30;

    LocalResultsController(std::filesystem::path store, Background& background,
                           QObject* parent = nullptr);

    const std::filesystem::path& store() const { return store_; }

    // The page from `offset`; at offset 0 with the runs for the chart.
    void load(int offset);
    // Writes every kept result to `file`: JSON for a name ending in ".json", else CSV.
    void export_to(const QString& file);
    // Deletes every kept result, then loads the first page again.
    void clear();
    // What keeping the last run's result came to: a damaged store or a failure is told once a
    // session, the next results go to the new database without a word.
    void note_kept(const KeptResult& kept);

signals:
    void loaded(const mrv::app::LocalResultsPage& page);
    void exported(const QString& file);
    void export_failed(const QString& error);
    void clear_failed(const QString& error);
    // A result was kept (or tried to be): the list shown is out of date.
    void list_changed();
    // The store was damaged and moved aside as `kept_as` (a file name); a new one was started.
    void store_replaced(const QString& kept_as);
    // A result could not be kept, for `error`.
    void keep_failed(const QString& error);

private:
    std::filesystem::path store_;
    Background& background_;
    bool told_store_fault_ = false;
};

}  // namespace mrv::app
