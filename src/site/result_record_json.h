#pragma once
// A run's record as JSON: the members in the order the site and `--json` readers have always
// seen them (dl, ul, ping, jitter, server_id, server, server_url, timestamp, version), then the
// latency under load: "loaded_latency": {"download": {...}, "upload": {...}}, "ip_family", the
// interface: "connection": {"name", "kind", "link_mbps", "local_address"} or null, and
// "data_used": {"download_bytes", "upload_bytes"}.

#include "engine/result_record.h"
#include "util/json.h"

namespace mrv {

Json to_json(const ResultRecord& record);
// {"median": ms or null, "p90": ms or null, "probes": count}
Json to_json(const LoadedLatency& loaded);
Json to_json(const ConnectionInfo& connection);

}  // namespace mrv
