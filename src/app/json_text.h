#pragma once
// Reading display text out of the site's replies, whose members may be missing or of any type.

#include <string>

#include "settings/config.h"

namespace mrv::app {

// Texts as they are, numbers written out, anything else empty.
std::string text_of(const Json& value);
// text_of(object[key]), empty when `object` is no object or lacks the key.
std::string member_text(const Json& object, const char* key);

}  // namespace mrv::app
