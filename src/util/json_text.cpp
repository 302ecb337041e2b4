/*
 * Finds members and turns JSON values into text. The member functions hand what json_member finds
 * to the matching text function, and a missing member arrives there as null, which both turn into
 * an empty text.
 */
#include "util/json_text.h"

namespace mrv {
const Json& json_member(const Json& object, const char* key) {
    // Static, so that the reference returned for a missing member stays valid; a found member's
    // reference points into `object`.
    static const Json absent;
    if (!object.is_object()) return absent;
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::string json_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return json_output(value);
}

std::string json_member_text(const Json& object, const char* key) {
    return json_text(json_member(object, key));
}

std::string display_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Integers skip the double below, which cannot hold every one above 2^53 exactly.
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) {
        const double v = value.get<double>();
        // 25.0 equals its whole part and gives "25"; 25.5 does not and is dumped as it is.
        if (v == static_cast<double>(static_cast<long long>(v))) {
            return std::to_string(static_cast<long long>(v));
        }
        return value.dump();
    }
    return {};
}

std::string display_member_text(const Json& object, const char* key) {
    return display_text(json_member(object, key));
}

std::string json_output(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace mrv
