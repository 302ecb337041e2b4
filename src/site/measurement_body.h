#pragma once
// What the window sends to the site after every completed test.

#include <string>

#include "util/json.h"

namespace mrv {

// The saved-measurement body from a result record, the device's id and name, the network type
// and the last location reply (`network_name` is its provider, empty until it has arrived).
// Names are cut to their first 100 characters.
Json measurement_body(const Json& result, const std::string& device_id,
                      const std::string& device_name, const std::string& network_type,
                      const Json& geo);

}  // namespace mrv
