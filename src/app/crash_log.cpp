// Crashes are caught in the terminate handler rather than by a try block around main: an
// exception that no one catches reaches std::terminate before the stack unwinds, so the trace
// taken there still shows where it was thrown, and exceptions of worker threads arrive there too.

#include "app/crash_log.h"

#include <QDateTime>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>

#include "platform/call_trace.h"
#include "platform/private_files.h"

namespace fs = std::filesystem;

namespace mrv::app {
namespace {

// Never destroyed: a crash may come while static objects are being torn down.
const fs::path* crash_folder = nullptr;

std::string describe(const std::exception_ptr& error) {
    if (!error) return "terminated without an exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of an unknown type";
    }
}

[[noreturn]] void log_and_exit() noexcept {
    // A second thread crashing meanwhile waits here until the first one has ended the process;
    // a crash inside this handler skips straight to the exit.
    static std::mutex* const writing = new std::mutex;
    thread_local bool inside = false;
    if (!inside) {
        inside = true;
        writing->lock();
        try {
            append_crash_log(*crash_folder,
                             describe(std::current_exception()) + "\n" + mrv::call_trace());
        } catch (...) {
        }
    }
    // Other threads may still run and static objects may be half torn down: leave without
    // running destructors or exit handlers.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

void append_crash_log(const fs::path& folder, const std::string& error_and_trace) noexcept {
    try {
        ensure_private_dir(folder);
        const fs::path file = folder / "crash.log";
        std::ofstream log(file, std::ios::app | std::ios::binary);
        make_private(file);
        const QByteArray stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        log << stamp.constData() << ' ' << error_and_trace;
        if (error_and_trace.empty() || error_and_trace.back() != '\n') log << '\n';
    } catch (...) {
    }
}

void log_crashes_to(const fs::path& folder) {
    crash_folder = new fs::path(folder);
    std::set_terminate(log_and_exit);
}

}  // namespace mrv::app
