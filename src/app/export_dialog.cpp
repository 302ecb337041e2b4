/*
 * Prepares a save dialog for CSV or JSON, with a starting folder, a suggested name and themed
 * colours. The chosen filter and the default suffix are kept in step by a connection that lives as
 * long as the dialog.
 */
#include "app/export_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "ui/shell_theme.h"
#include "ui/style.h"

namespace mrv::app {
namespace {

constexpr char CSV_FILTER[] = "CSV (*.csv)";
constexpr char JSON_FILTER[] = "JSON (*.json)";

QString start_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system names no documents folder or the named one
    // does not exist.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString sheet() {
    return "QFileDialog { background: @bg; color: @text; }"
           " QLabel { color: @text; background: transparent; }"
           " QLineEdit, QComboBox, QListView, QTreeView { background: @surface; color: @text;"
           " border: 1px solid @border; border-radius: 6px; padding: 3px 6px;"
           " selection-background-color: @accent; selection-color: @on_accent; }"
           " QHeaderView::section { background: @surface2; color: @muted; border: none;"
           " padding: 4px 6px; }"
           " QToolButton { background: @surface; border: 1px solid @border; border-radius: 6px; }"
           " QToolButton:hover { background: @surface2; }" +
           ui::button_qss({.bg = "@surface",
                           .hover = "@surface2",
                           .fg = "@text",
                           .radius = 8,
                           .border = "@border"}) +
           " QPushButton { min-height: 26px; min-width: 80px; }";
}

}  // namespace

QFileDialog* new_export_dialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, "Экспорт результатов", start_folder());
    // The style sheet set below affects only Qt's own dialog, not a native one.
    dialog->setOptions(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({CSV_FILTER, JSON_FILTER});
    // Matches the CSV filter, which is listed first; filterSelected reports only later choices.
    // With JSON chosen, "results" becomes "results.json", while a name that already has an ending
    // keeps it.
    dialog->setDefaultSuffix("csv");
    dialog->selectFile("miravel-results.csv");
    // A name typed without an ending takes the chosen format's.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& f) {
        dialog->setDefaultSuffix(f == JSON_FILTER ? "json" : "csv");
    });
    ui::set_themed_sheet(dialog, sheet());
    return dialog;
}

}  // namespace mrv::app
