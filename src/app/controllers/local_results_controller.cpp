/*
 * Reads, exports and clears the results store on workers and reports each outcome as a signal.
 * Each job opens the store itself through a free function that gets copies of what it needs, so no
 * worker touches the controller. Store errors come back as text, not as exceptions, and an empty
 * text means success. What became of a newly kept result arrives separately through note_kept.
 */
#include "app/controllers/local_results_controller.h"

#include <QSaveFile>

#include "app/controllers/background.h"
#include "results/result_export.h"
#include "results/result_store.h"
#include "util/json_text.h"
#include "util/paths.h"

namespace mrv::app {
namespace {

LocalResultsPage read_page(const std::filesystem::path& store, int offset) {
    LocalResultsPage page{.offset = offset};
    try {
        ResultStore results(store);
        // With 120 results kept, offset 100 gives the last 20 and a total of 120. If a later read
        // throws, what was read before it stays in the page beside the error.
        page.results = results.list(LocalResultsController::PAGE, offset);
        page.total = results.count();
        // The chart shows the latest runs whatever page is open, so only the first page carries
        // them; on other pages an empty list does not mean that there are no runs.
        if (offset == 0) page.recent = results.list(LocalResultsController::CHART_RUNS);
    } catch (const StoreError& error) {
        page.error = error.what();
    }
    return page;
}

// Why the export failed; empty when it was written.
QString write_export(const std::filesystem::path& store, const QString& file) {
    try {
        ResultStore results(store);
        const auto all = results.list(static_cast<int>(results.count()));
        const std::string text = file.endsWith(".json", Qt::CaseInsensitive)
                                     ? json_output(to_json(all), 2) + "\n"
                                     : to_csv(all);
        // QSaveFile writes to a temporary file and replaces the target only in commit(). Each
        // early return before that leaves an existing file of that name as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(text.data(), static_cast<qint64>(text.size())) !=
                static_cast<qint64>(text.size()) ||
            !out.commit())
            return out.errorString();
        return {};
    } catch (const StoreError& error) {
        return QString::fromStdString(error.what());
    }
}

// Why clearing failed; empty when it worked.
QString clear_store(const std::filesystem::path& store) {
    try {
        ResultStore(store).clear();
        return {};
    } catch (const StoreError& error) {
        return QString::fromStdString(error.what());
    }
}

}  // namespace

LocalResultsController::LocalResultsController(std::filesystem::path store, Background& background,
                                               QObject* parent)
    : QObject(parent), store_(std::move(store)), background_(background) {}

void LocalResultsController::load(int offset) {
    background_.run(
        "local results", this, [store = store_, offset] { return read_page(store, offset); },
        [this](const LocalResultsPage& page) { emit loaded(page); });
}

void LocalResultsController::export_to(const QString& file) {
    background_.run(
        "export", this, [store = store_, file] { return write_export(store, file); },
        [this, file](const QString& error) {
            if (error.isEmpty())
                emit exported(file);
            else
                emit export_failed(error);
        });
}

void LocalResultsController::clear() {
    background_.run(
        "clearing", this, [store = store_] { return clear_store(store); },
        [this](const QString& error) {
            if (!error.isEmpty()) emit clear_failed(error);
            // Loads again after a failure too, so the list shows what the store really holds.
            load(0);
        });
}

void LocalResultsController::note_kept(const KeptResult& kept) {
    // Both kinds of trouble share one flag: once a replaced store has been told, a later failure
    // to keep is silent, and the other way round. The list is announced as changed in every case.
    if (kept.moved_aside && !told_store_fault_) {
        told_store_fault_ = true;
        emit store_replaced(QString::fromStdString(path_utf8(kept.moved_aside->filename())));
    } else if (!kept.error.empty() && !told_store_fault_) {
        told_store_fault_ = true;
        emit keep_failed(QString::fromStdString(kept.error));
    }
    emit list_changed();
}

}  // namespace mrv::app
