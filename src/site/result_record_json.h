#pragma once
// A run's record as JSON: the members in the order the site and `--json` readers have always
// seen them (dl, ul, ping, jitter, server_id, server, server_url, timestamp, version).

#include "engine/result_record.h"
#include "util/json.h"

namespace mrv {

Json to_json(const ResultRecord& record);

}  // namespace mrv
