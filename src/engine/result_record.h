#pragma once
// The outcome of a finished run, as the window shows it, the site stores it and `--json` prints it.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine_events.h"
#include "engine/server.h"
#include "util/ip_family.h"

namespace mrv {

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
    std::optional<IpFamily> ip_family;   // of the connections that measured (V4 or V6)
    PingSpread idle_ping;                // the probes behind `ping`
    Responsiveness responsiveness_idle;  // before the download phase
    Responsiveness responsiveness_download;
    Responsiveness responsiveness_upload;
    TcpFigures tcp_download;
    TcpFigures tcp_upload;
};

}  // namespace mrv
