#pragma once
// On/off settings as the store may hold them: a boolean, or a number from an older file.

#include <string>

#include "settings/config.h"

namespace mrv::app {

// The setting `key` as on or off; `fallback` when it is missing or of another type.
inline bool setting_flag(const Config& cfg, const std::string& key, bool fallback) {
    const Json v = cfg.get(key, fallback);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    return fallback;
}

}  // namespace mrv::app
