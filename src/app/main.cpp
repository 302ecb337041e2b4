// miravel: the window application.
#include <QApplication>

#include <iostream>
#include <string>

#include "app/crash_log.h"
#include "app/main_window.h"
#include "app/program_log.h"
#include "app/single_instance.h"
#include "platform/heap_policy.h"
#include "ui/translations.h"
#include "ui/window_helpers.h"
#include "update/update_manager.h"
#include "util/log.h"
#include "util/paths.h"

int main(int argc, char** argv) {
    using mrv::app::SingleInstance;

    // Called ahead of everything else in main, so the data folder check, the logs and Qt's
    // start-up already run under both process-wide settings.
    mrv::return_large_blocks_on_free();
    mrv::ui::enable_dpi_awareness();
    if (const std::string problem = mrv::app_data_problem(); !problem.empty()) {
        // Said to the user, as the note below says it: with no data folder there is no log.
        std::cerr << "miravel: " << problem << std::endl;
        // This application object exists only so the message can be shown. Qt allows one at a
        // time, and the return below ends this one before the other could be made.
        const QApplication app(argc, argv);
        mrv::app::show_no_data_folder(problem);
        return 2;
    }
    // The logs start ahead of the main QApplication, so a failure while Qt itself starts can still
    // be recorded.
    const auto data_folder = mrv::app_data_base() / mrv::utf8_path(mrv::app::CONFIG_FOLDER);
    mrv::app::log_crashes_to(data_folder);
    mrv::app::start_program_log(data_folder);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(mrv::app::APP_TITLE));
    if (!mrv::ui::install_translations())
        mrv::log_entry(
            mrv::LogCategory::Ui, mrv::LogLevel::Warning,
            "the toolkit's Russian translation was not found; its dialogs speak English");
    const auto options = mrv::app::StartOptions::from_arguments(QApplication::arguments());

    // Declared before the window, so it is destroyed after it and its signal has a sender for the
    // window's whole life.
    SingleInstance instance;
    // Only the primary outcome goes on. The other two return 0 before a window or its services are
    // built.
    switch (instance.acquire(options.updated)) {
        case SingleInstance::Outcome::handed_over:
            return 0;
        case SingleInstance::Outcome::nobody_answered:
            mrv::app::show_already_running();
            return 0;
        case SingleInstance::Outcome::primary:
            break;
    }

    mrv::cleanup_old_executable();
    mrv::app::MainWindow window(mrv::app::AppServices::standard(), options);
    QObject::connect(&instance, &SingleInstance::activate_requested, &window,
                     &mrv::app::MainWindow::bring_to_front);
    return QApplication::exec();
}
