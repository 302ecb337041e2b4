#pragma once
// What the window sends to the site after every completed test.

#include <string>

#include "engine/result_record.h"
#include "site/geo.h"
#include "util/json.h"

namespace mrv {

// The saved-measurement body from a result record, the device's id and name, the network type
// and the last location (`network_name` is its provider, empty until it has arrived). Names are
// cut to their first 100 characters.
Json measurement_body(const ResultRecord& record, const std::string& device_id,
                      const std::string& device_name, const std::string& network_type,
                      const Geo& geo);

}  // namespace mrv
