#include "engine/limit_finding.h"

#include <algorithm>
#include <cmath>

#include "engine/result_record.h"
#include "util/format.h"

namespace mrv {
namespace {

// "1 Гбит/с", "2.5 Гбит/с", "100 Мбит/с": the gauge's unit, without the zeros a rate the adapter
// negotiated never has.
std::string rate_text(int mbps) {
    auto [number, unit] = format_speed_parts(mbps);
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + unit;
}

}  // namespace

const char* limit_code_name(LimitCode code) {
    switch (code) {
        case LimitCode::ClientCpu:
            return "client_cpu";
        case LimitCode::Adapter:
            return "adapter";
        case LimitCode::Wifi:
            return "wifi";
        case LimitCode::Vpn:
            return "vpn";
        case LimitCode::StillRising:
            return "still_rising";
    }
    return "client_cpu";
}

std::optional<LimitFinding> client_cpu_limit(const std::vector<PhaseLoad>& phases) {
    std::optional<double> busiest;
    for (const PhaseLoad& phase : phases)
        if (phase.cpu_percent && (!busiest || *phase.cpu_percent > *busiest))
            busiest = phase.cpu_percent;
    if (!busiest || *busiest < CPU_BOUND_PERCENT) return std::nullopt;
    // Threads the system counts a moment late can add a little over the cores' time.
    const long long shown = std::min(100LL, std::llround(*busiest));
    return LimitFinding{LimitCode::ClientCpu,
                        "Скорость ограничена этим компьютером: процессор загружен на " +
                            std::to_string(shown) + " %"};
}

std::optional<LimitFinding> adapter_limit(const std::vector<PhaseLoad>& phases,
                                          std::optional<int> link_mbps) {
    if (!link_mbps || *link_mbps <= 0) return std::nullopt;
    const bool full = std::any_of(phases.begin(), phases.end(), [&](const PhaseLoad& phase) {
        return phase.mbps >= ADAPTER_FULL_SHARE * *link_mbps;
    });
    if (!full) return std::nullopt;
    return LimitFinding{LimitCode::Adapter,
                        "Скорость ограничена сетевой картой: " + rate_text(*link_mbps)};
}

std::optional<LimitFinding> link_kind_limit(InterfaceKind kind) {
    if (kind == InterfaceKind::Wifi)
        return LimitFinding{LimitCode::Wifi,
                            "Замер шёл по Wi-Fi: скорость зависит от сигнала и соседних сетей, "
                            "по кабелю она может быть выше"};
    if (kind == InterfaceKind::Vpn)
        return LimitFinding{LimitCode::Vpn,
                            "Замер шёл через VPN: это скорость туннеля и его сервера, а не самой "
                            "линии"};
    return std::nullopt;
}

std::optional<LimitFinding> still_rising_limit(const std::vector<PhaseLoad>& phases) {
    if (std::none_of(phases.begin(), phases.end(),
                     [](const PhaseLoad& phase) { return phase.still_rising; }))
        return std::nullopt;
    return LimitFinding{LimitCode::StillRising,
                        "Скорость ещё росла к концу замера: линия не успела заполниться, более "
                        "длинный тест покажет точнее"};
}

std::vector<LimitFinding> find_limits(const std::vector<PhaseLoad>& phases,
                                      const std::optional<ConnectionInfo>& connection) {
    const std::optional<LimitFinding> found[] = {
        client_cpu_limit(phases),
        adapter_limit(phases, connection ? connection->link_mbps : std::nullopt),
        connection ? link_kind_limit(connection->kind) : std::nullopt,
        still_rising_limit(phases),
    };
    std::vector<LimitFinding> findings;
    for (const auto& finding : found)
        if (finding) findings.push_back(*finding);
    return findings;
}

}  // namespace mrv
