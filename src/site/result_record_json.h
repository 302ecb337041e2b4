#pragma once
// A run's record as JSON: the members in the order the site and `--json` readers have always
// seen them (dl, ul, ping, jitter, server_id, server, server_url, timestamp, version), then the
// latency under load: "loaded_latency": {"download": {...}, "upload": {...}}, "ip_family", the
// interface: "connection": {"name", "kind", "link_mbps", "local_address"} or null,
// "data_used": {"download_bytes", "upload_bytes"}, the idle ping's spread ("idle_ping"),
// "responsiveness": {"idle", "download", "upload"}, what TCP saw, "tcp": {"download", "upload"},
// what limited the result, "limits": [{"code", "text"}, ...], and the program's own CPU seconds
// per GB moved, "client_cpu_seconds_per_gb": {"download", "upload"} (null when unknown).

#include "engine/result_record.h"
#include "util/json.h"

namespace mrv {

Json to_json(const ResultRecord& record);
// {"median", "p90": ms or null, "probes": count, "min", "p99": ms or null}
Json to_json(const LoadedLatency& loaded);
// {"min", "median", "max": ms or null, "probes": count}
Json to_json(const PingSpread& spread);
// {"rpm": round trips a minute or null, "probes": count, "confidence": "low", "medium", "high"
// or null}
Json to_json(const Responsiveness& responsiveness);
// {"srtt_median_ms", "min_rtt_ms", "retransmitted_percent": null when unknown, "samples": count}
Json to_json(const TcpFigures& tcp);
Json to_json(const ConnectionInfo& connection);
// {"code": "client_cpu", "adapter", "wifi", "vpn" or "still_rising", "text": for people}
Json to_json(const LimitFinding& finding);

}  // namespace mrv
