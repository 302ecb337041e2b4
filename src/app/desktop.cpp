#include "app/desktop.h"

#include <QFileDialog>
#include <QMessageBox>

#include "platform/process.h"

namespace mrv::app {

Desktop Desktop::standard() {
    return {
        .choose_export_file =
            [](QWidget* parent) {
                return QFileDialog::getSaveFileName(parent, "Экспорт результатов",
                                                    "miravel-results.csv",
                                                    "CSV (*.csv);;JSON (*.json)");
            },
        .confirm =
            [](QWidget* parent, const QString& question) {
                return QMessageBox::question(parent, "Miravel", question) == QMessageBox::Yes;
            },
        .browse = mrv::open_url,
    };
}

}  // namespace mrv::app
