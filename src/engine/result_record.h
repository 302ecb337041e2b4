#pragma once
// The outcome of a finished run, as the window shows it, the site stores it and `--json` prints it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_events.h"
#include "engine/limit_finding.h"
#include "engine/server.h"
#include "platform/network_interfaces.h"
#include "util/ip_family.h"

namespace mrv {

// The interface a run's connections left through.
struct ConnectionInfo {
    std::string name;
    InterfaceKind kind = InterfaceKind::Other;
    std::optional<int> link_mbps;  // the adapter's negotiated speed, where the system says it
    std::string local_address;     // the computer's own address of the connections
};

// What a run moved on the wire (TLS records, headers, probes and pings included), from the
// computer's point of view: download is what arrived, upload what left.
struct DataUsed {
    std::uint64_t download_bytes = 0;
    std::uint64_t upload_bytes = 0;
};

// The program's own CPU seconds of a phase per GB (1e9 bytes) it moved; nothing where the phase
// moved nothing or the system did not tell the time.
struct CpuPerGb {
    std::optional<double> download;
    std::optional<double> upload;
    bool operator==(const CpuPerGb&) const = default;
};

struct ResultRecord {
    // Mbit/s and ms, rounded half to even to two decimals.
    double dl = 0.0;
    double ul = 0.0;
    double ping = 0.0;
    double jitter = 0.0;
    ServerId server_id;
    std::string server;          // the server's name
    std::string server_url;      // its address
    std::int64_t timestamp = 0;  // Unix seconds
    std::string version;         // of the program that measured
    LoadedLatency loaded_download;
    LoadedLatency loaded_upload;
    std::optional<IpFamily> ip_family;         // of the connections that measured (V4 or V6)
    std::optional<ConnectionInfo> connection;  // nothing when the interface could not be told
    DataUsed data_used;
    PingSpread idle_ping;                // the probes behind `ping`
    Responsiveness responsiveness_idle;  // before the download phase
    Responsiveness responsiveness_download;
    Responsiveness responsiveness_upload;
    TcpFigures tcp_download;
    TcpFigures tcp_upload;
    std::vector<LimitFinding> limits;  // what held the figures back, as far as the run could tell
    CpuPerGb client_cpu_seconds_per_gb;
};

}  // namespace mrv
