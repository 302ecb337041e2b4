#include "cli/report.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "site/connection_text.h"
#include "site/responsiveness_text.h"
#include "util/format.h"
#include "util/utf8.h"

namespace mrv::cli {
namespace {

const char* phase_title(Phase phase) {
    return phase == Phase::Download ? "Скачивание" : "Отдача";
}

constexpr const char* ERASE_LINE = "\r\033[K";

// "Отзывчивость: без нагрузки 2310 RPM (высокая) · ↓ … · ↑ …" and its line end; nothing for a
// run without a responsiveness figure (the probes were off, or a result of an older version).
std::string responsiveness_summary(const ResultRecord& record) {
    const Responsiveness* figures[] = {&record.responsiveness_idle, &record.responsiveness_download,
                                       &record.responsiveness_upload};
    if (std::none_of(std::begin(figures), std::end(figures),
                     [](const Responsiveness* r) { return r->rpm.has_value(); }))
        return {};
    return "Отзывчивость: без нагрузки " + responsiveness_text(*figures[0]) + " · ↓ " +
           responsiveness_text(*figures[1]) + " · ↑ " + responsiveness_text(*figures[2]) + "\n";
}

// "RTT 48 мс (мин. 12)" of one direction; "—" without samples.
std::string tcp_rtt_text(const TcpFigures& tcp) {
    if (!tcp.srtt_median_ms) return "—";
    return "RTT " + format_ms(*tcp.srtt_median_ms) + " мс" +
           (tcp.min_rtt_ms ? " (мин. " + format_ms(*tcp.min_rtt_ms) + ")" : std::string());
}

// "TCP: ↓ RTT 48 мс (мин. 12) · ↑ RTT 60 мс (мин. 12), повторные передачи 0.4 %" and its line
// end; nothing where the system gave no statistics.
std::string tcp_summary(const ResultRecord& record) {
    if (record.tcp_download.samples == 0 && record.tcp_upload.samples == 0) return {};
    const auto& again = record.tcp_upload.retransmitted_percent;
    return "TCP: ↓ " + tcp_rtt_text(record.tcp_download) + " · ↑ " +
           tcp_rtt_text(record.tcp_upload) +
           (again ? ", " + retransmission_line(*again) : std::string()) + "\n";
}

// "Процессор: ↓ 0.52 с/ГБ · ↑ 0.61 с/ГБ" and its line end: what the program itself spent on the
// bytes; nothing where neither phase's time is known.
std::string cpu_summary(const CpuPerGb& cpu) {
    if (!cpu.download && !cpu.upload) return {};
    const auto text = [](const std::optional<double>& seconds) {
        return seconds ? format_fixed(*seconds, 2) + " с/ГБ" : std::string("—");
    };
    return "Процессор: ↓ " + text(cpu.download) + " · ↑ " + text(cpu.upload) + "\n";
}

// One line for each finding of what limited the result.
std::string limits_summary(const std::vector<LimitFinding>& limits) {
    std::string lines;
    for (const LimitFinding& finding : limits) lines += finding.text + "\n";
    return lines;
}

}  // namespace

// Status texts carry a server's name, which the site or the server chose.
void ProgressLine::on_status(std::uint64_t, const std::string& text) {
    show(printable_text(text));
}

void ProgressLine::on_ping(std::uint64_t, const PingResult& ping) {
    show("Пинг " + format_ms(ping.ping) + " мс, джиттер " + format_ms(ping.jitter) + " мс");
}

void ProgressLine::on_tick(std::uint64_t, const Tick& tick) {
    const int percent = static_cast<int>(tick.progress * 100.0);
    show(std::string(phase_title(tick.phase)) + "  " + speed_text(tick.mbps, unit_) + "  " +
         format_bytes(tick.bytes) + "  " + std::to_string(percent) + "%");
}

void ProgressLine::on_phase_done(std::uint64_t, const PhaseEnd& end) {
    show(std::string(phase_title(end.phase)) + ": " + speed_text(end.mbps, unit_));
}

void ProgressLine::on_failed(std::uint64_t, const EngineFailure& failure) {
    std::lock_guard lock(mutex_);
    failure_ = failure;
}

void ProgressLine::clear() {
    std::lock_guard lock(mutex_);
    if (live_) out_ << ERASE_LINE << std::flush;
}

std::string ProgressLine::failure() const {
    std::lock_guard lock(mutex_);
    return failure_ ? failure_->text : std::string();
}

std::optional<FailureCode> ProgressLine::failure_code() const {
    std::lock_guard lock(mutex_);
    if (!failure_) return std::nullopt;
    return failure_->code;
}

void ProgressLine::show(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (live_ && !line.empty()) out_ << ERASE_LINE << line << std::flush;
}

std::string speed_text(double mbps, SpeedUnit unit) {
    if (unit == SpeedUnit::Mbit) return format_speed(mbps);
    // Eight bits a byte; the thousands step as the megabit texts do.
    const double megabytes = std::max(0.0, mbps / 8.0);
    if (megabytes >= 1000) return format_fixed(megabytes / 1000, 2) + " ГБ/с";
    return format_fixed(megabytes, 1) + " МБ/с";
}

std::string summary(const ResultRecord& record, SpeedUnit unit) {
    return "Сервер:     " + printable_text(record.server) + " (" +
           printable_text(record.server_url) + ")\n" + "Пинг:       " + format_ms(record.ping) +
           " мс, джиттер " + format_ms(record.jitter) + " мс\n" + "Под нагрузкой: ↓ " +
           loaded_text(record.loaded_download, record.ping) + " · ↑ " +
           loaded_text(record.loaded_upload, record.ping) + "\n" + responsiveness_summary(record) +
           tcp_summary(record) + "Скачивание: " + speed_text(record.dl, unit) + "\n" +
           "Отдача:     " + speed_text(record.ul, unit) + "\n" + connection_summary(record) +
           cpu_summary(record.client_cpu_seconds_per_gb) + limits_summary(record.limits);
}

std::string connection_summary(const ResultRecord& record) {
    std::string lines;
    if (const auto& connection = record.connection)
        lines += "Соединение: " + printable_text(connection_line(*connection)) + " · " +
                 connection->local_address + "\n";
    const DataUsed& used = record.data_used;
    // A record from before the count, or one read back without it, says nothing of its data.
    if (used.download_bytes == 0 && used.upload_bytes == 0) return lines;
    return lines + "Израсходовано: " + data_used_text(used) + " (↓ " +
           format_bytes(static_cast<double>(used.download_bytes), 2) + " · ↑ " +
           format_bytes(static_cast<double>(used.upload_bytes), 2) + ")\n";
}

std::string loaded_text(const LoadedLatency& loaded, double idle_ping) {
    if (!loaded.median || !loaded.p90) return "—";
    const double increase = *loaded.median - idle_ping;
    return format_ms(*loaded.median) + " мс (p90 " + format_ms(*loaded.p90) + ", " +
           (increase < 0 ? "−" : "+") + format_ms(std::abs(increase)) + " к пингу)";
}

std::string responsiveness_text(const Responsiveness& responsiveness) {
    if (!responsiveness.rpm || !responsiveness.confidence) return "—";
    return format_fixed(*responsiveness.rpm, 0) + " RPM (" +
           confidence_word(*responsiveness.confidence) + ")";
}

int fail(const std::string& text, int status) {
    // Reasons quote what was given and what a server or the site said.
    std::cerr << "miravel-cli: " << printable_text(text) << std::endl;
    return status;
}

}  // namespace mrv::cli
