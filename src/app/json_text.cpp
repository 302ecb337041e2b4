#include "app/json_text.h"

namespace mrv::app {

std::string text_of(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) {
        // Whole values sent as floating point read as whole numbers, like the site shows them.
        const double v = value.get<double>();
        if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
        return value.dump();
    }
    return "";
}

std::string member_text(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? text_of(object[key]) : "";
}

}  // namespace mrv::app
