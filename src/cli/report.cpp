#include "cli/report.h"

#include "util/format.h"

namespace mrv::cli {
namespace {

std::string phase_title(const std::string& phase) {
    return phase == "download" ? "Скачивание" : "Отдача";
}

}  // namespace

std::string progress_line(const Event& event) {
    if (event.kind == "status") return event.args.at(0).get<std::string>();
    if (event.kind == "ping")
        return "Пинг " + format_ms(event.args.at(0)) + " мс, джиттер " +
               format_ms(event.args.at(1)) + " мс";
    if (event.kind == "tick") {
        const int percent = static_cast<int>(event.args.at(2).get<double>() * 100.0);
        return phase_title(event.args.at(0)) + "  " + format_speed(event.args.at(1)) + "  " +
               format_bytes(event.args.at(4)) + "  " + std::to_string(percent) + "%";
    }
    if (event.kind == "phase_done")
        return phase_title(event.args.at(0)) + ": " + format_speed(event.args.at(1));
    return {};
}

std::string summary(const Json& record) {
    return "Сервер:     " + record.value("server", std::string()) + " (" +
           record.value("server_url", std::string()) + ")\n" +
           "Пинг:       " + format_ms(record["ping"]) + " мс, джиттер " +
           format_ms(record["jitter"]) + " мс\n" + "Скачивание: " + format_speed(record["dl"]) +
           "\n" + "Отдача:     " + format_speed(record["ul"]) + "\n";
}

}  // namespace mrv::cli
