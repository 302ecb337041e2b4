// The history page on the window's side: the signed-in user's saved measurements, loaded on a
// worker each time the page is shown (only the reply of the latest load is drawn), and the
// results kept on this computer with their export and deletion.

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

#include "app/controllers/account_controller.h"
#include "app/main_window.h"
#include "app/pages/history_page.h"
#include "app/pages/local_results_view.h"
#include "results/result_export.h"
#include "results/result_store.h"
#include "util/json_text.h"
#include "util/paths.h"

namespace mrv::app {

// Held in a replaceable function, so a caller can supply a path without opening a dialog.
// Cancelling gives an empty string, which export_local_results takes as a request to stop.
std::function<QString(QWidget*)> MainWindow::choose_export_file = [](QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, "Экспорт результатов", "miravel-results.csv",
                                        "CSV (*.csv);;JSON (*.json)");
};

std::function<bool(QWidget*, const QString&)> MainWindow::confirm = [](QWidget* parent,
                                                                       const QString& question) {
    // Anything but Yes counts as a refusal, closing the box included.
    return QMessageBox::question(parent, "Miravel", question) == QMessageBox::Yes;
};

QWidget* MainWindow::page_history() {
    auto* page = new HistoryPage(page_host_);
    history_page = page;
    connect(page, &HistoryPage::sign_in_requested, this, [this] { show_page(Page::Profile); });
    connect(page->local, &LocalResultsView::more_requested, this, &MainWindow::load_local_results);
    connect(page->local, &LocalResultsView::export_requested, this,
            &MainWindow::export_local_results);
    connect(page->local, &LocalResultsView::clear_requested, this,
            &MainWindow::clear_local_results);
    return page;
}

void MainWindow::load_history() {
    if (!history_page) return;
    // Loaded before the sign-in check, so results kept on this computer appear for signed-out
    // users too.
    load_local_results(0);
    if (!account_->signed_in()) {
        history_page->show_signed_out();
        return;
    }
    // show_loading returns the ticket of this load. It travels with the request and comes back in
    // the signal, where connect_history compares it.
    account_->load_history(history_page->show_loading());
}

void MainWindow::connect_history() {
    connect(account_, &AccountController::history_loaded, this,
            [this](const Json& measurements, int load) {
                // Drops answers that have been overtaken: if the page was loaded as 7 and then
                // again as 8, the reply carrying 7 no longer matches and draws nothing.
                if (!history_page || load != history_page->load_ticket()) return;
                if (measurements.empty())
                    history_page->show_empty();
                else
                    history_page->show_measurements(measurements);
            });
    connect(account_, &AccountController::session_refused, this, [this](int load) {
        if (!history_page || load != history_page->load_ticket()) return;
        // The sign-in card, and no second request.
        account_->end_session();
        load_history();
    });
}

// The first function runs on a worker and uses only its own copies of the path and the offset. The
// second gets the finished page back and is the only one to touch widgets.
void MainWindow::load_local_results(int offset) {
    if (!history_page) return;
    background_.run(
        "local results", history_page->local,
        [store = local_results_path(), offset] {
            LocalResultsPage page{.offset = offset};
            try {
                // Opened inside the try, so a store that cannot be opened is reported in the
                // page's error just like a failed read.
                ResultStore results(store);
                page.results = results.list(LocalResultsView::PAGE, offset);
                page.total = results.count();
                // The recent runs are read with the first page only; a request for further rows
                // leaves them empty.
                if (offset == 0) page.recent = results.list(LocalResultsView::CHART_RUNS);
            } catch (const StoreError& error) {
                page.error = error.what();
            }
            return page;
        },
        [this](const LocalResultsPage& page) {
            if (history_page) history_page->local->show_page(page);
        });
}

void MainWindow::export_local_results() {
    // Asked before the worker starts, since Qt dialogs may only be used on the main thread.
    const QString file = choose_export_file(this);
    if (file.isEmpty()) return;
    background_.run(
        "export", this,
        [store = local_results_path(), file] {
            try {
                ResultStore results(store);
                // The total count serves as the limit, so the list holds every result rather than
                // one page of them.
                const auto all = results.list(static_cast<int>(results.count()));
                // The file name alone picks the format, not the filter chosen in the dialog:
                // "runs.JSON" gives JSON, while "runs.csv" and plain "runs" give CSV.
                const std::string text = file.endsWith(".json", Qt::CaseInsensitive)
                                             ? json_output(to_json(all), 2) + "\n"
                                             : to_csv(all);
                // QSaveFile writes to a temporary file and replaces the target only on commit, so
                // a failed export leaves an existing file as it was. A short write counts as a
                // failure, and commit is then never reached.
                QSaveFile out(file);
                if (!out.open(QIODevice::WriteOnly) ||
                    out.write(text.data(), static_cast<qint64>(text.size())) !=
                        static_cast<qint64>(text.size()) ||
                    !out.commit())
                    return out.errorString();
                // Empty text means success. Every return has to be a QString, because the lambda's
                // return type is deduced from them.
                return QString();
            } catch (const StoreError& error) {
                return QString::fromStdString(error.what());
            }
        },
        [this, file](const QString& error) {
            if (error.isEmpty())
                toast("Экспорт готов", QFileInfo(file).fileName(), ui::ToastKind::Success);
            else
                toast("Не удалось экспортировать", error, ui::ToastKind::Error);
        });
}

void MainWindow::clear_local_results() {
    // A refusal returns before any work is queued, so the store is not even opened.
    if (!confirm(this, "Удалить все результаты, сохранённые на этом компьютере?")) return;
    background_.run(
        "clearing", this,
        [store = local_results_path()] {
            try {
                ResultStore(store).clear();
                return std::string();
            } catch (const StoreError& error) {
                return std::string(error.what());
            }
        },
        [this](const std::string& error) {
            if (!error.empty()) toast("Не удалось очистить", ui::qs(error), ui::ToastKind::Error);
            // Reloaded after a failure as well, so the list shows what the store really holds.
            load_local_results(0);
        });
}

// Both notices share one flag, so after either has been shown neither appears again. When the
// database was moved aside and there is an error too, only the first is told.
void MainWindow::report_kept(const KeptResult& kept) {
    // Said once a session: the next results go to the new database without a word.
    if (kept.moved_aside && !told_store_fault_) {
        told_store_fault_ = true;
        toast("База результатов была повреждена",
              "Она сохранена как " +
                  QString::fromStdString(path_utf8(kept.moved_aside->filename())) +
                  ", начата новая.",
              ui::ToastKind::Error);
    } else if (!kept.error.empty() && !told_store_fault_) {
        told_store_fault_ = true;
        toast("Результат не сохранён на компьютере", ui::qs(kept.error), ui::ToastKind::Error);
    }
    // Runs whether or not a notice was shown, so an open history page picks up the new result. It
    // starts again from the first page of rows.
    if (current_page_ == Page::History) load_local_results(0);
}

}  // namespace mrv::app
