#pragma once
// A run's record as JSON: the members in the order the site and `--json` readers have always
// seen them (dl, ul, ping, jitter, server_id, server, server_url, timestamp, version), then the
// latency under load: "loaded_latency": {"download": {...}, "upload": {...}}.

#include "engine/result_record.h"
#include "util/json.h"

namespace mrv {

Json to_json(const ResultRecord& record);
// {"median": ms or null, "p90": ms or null, "probes": count}
Json to_json(const LoadedLatency& loaded);

}  // namespace mrv
