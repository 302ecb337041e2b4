#include "app/program_log.h"

#include <QString>
#include <QtGlobal>

#include "util/log.h"
#include "util/notices.h"

namespace mrv::app {
namespace {

LogLevel level_of(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            return LogLevel::Info;
        case QtWarningMsg:
            return LogLevel::Warning;
        case QtCriticalMsg:
        case QtFatalMsg:
            return LogLevel::Error;
    }
    return LogLevel::Warning;
}

void log_qt_message(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    log_entry(LogCategory::Ui, level_of(type), text.toStdString());
}

}  // namespace

void start_program_log(const std::filesystem::path& data_folder) {
    start_log({.file = data_folder / LOG_FILE_NAME});
    // The window shows none of the store's notices; nobody would see them on a terminal either.
    set_notice_sink(
        [](const std::string& text) { log_entry(LogCategory::Ui, LogLevel::Warning, text); });
    qInstallMessageHandler(log_qt_message);
}

}  // namespace mrv::app
