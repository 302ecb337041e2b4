#pragma once
// A finished run as this computer keeps it: the record, the connection it ran over, and whether
// the site saved it. Nothing secret is kept.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/result_record.h"

namespace mrv {

struct LocalResult {
    std::int64_t id = 0;  // the store's row; 0 until it is stored
    ResultRecord record;
    std::string connection_type;  // "WIFI" or "ETHERNET"
    std::string connection_name;  // the provider the site named for the connection; may be empty
    bool site_saved = false;
    std::optional<std::string> site_id;  // the site's id of the saved measurement, when it gave one
};

}  // namespace mrv
