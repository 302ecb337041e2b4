/*
 * Supplies the hooks that talk to the real user and system; the file and question hooks each block
 * their caller in a nested event loop until answered.
 */
#include "app/desktop.h"

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

#include "app/export_dialog.h"
#include "platform/process.h"

namespace mrv::app {

Desktop Desktop::standard() {
    return {
        .choose_export_file =
            [](QWidget* parent) {
                const std::unique_ptr<QFileDialog> dialog(new_export_dialog(parent));
                // A list without a file gives an empty string through value(0), the same answer as
                // a cancel.
                return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0)
                                                           : QString();
            },
        .confirm =
            [](QWidget* parent, const QString& question) {
                // Dismissing the box with Escape counts as a no.
                return QMessageBox::question(parent, "Miravel", question) == QMessageBox::Yes;
            },
        .browse = mrv::open_url,
    };
}

}  // namespace mrv::app
