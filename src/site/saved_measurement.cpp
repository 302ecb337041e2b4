/*
 * Reads the site's answer to a saved measurement. Texts of the wrong type become empty, and the id
 * is brought to the form used in the result page's address.
 */
#include "site/saved_measurement.h"

#include <cmath>

#include "util/format.h"
#include "util/json_text.h"

namespace mrv {
namespace {

std::string text_member(const Json& object, const char* key) {
    const Json& value = json_member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// A text id is taken before the number checks, as dump() would put quotes around it. The number
// 12.0 gives "12", 12.5 gives "12.5", and 0 gives nothing.
std::optional<std::string> measurement_id(const Json& id) {
    if (id.is_string() && !id.get_ref<const std::string&>().empty()) return id.get<std::string>();
    if (!id.is_number() || id.get<double>() == 0.0) return std::nullopt;
    // A whole number sent as a float still names the page without a ".0".
    if (id.is_number_float() && std::trunc(id.get<double>()) == id.get<double>())
        return format_fixed(id.get<double>(), 0);
    return id.dump();
}

}  // namespace

void from_json(const Json& json, SavedMeasurement& saved) {
    saved.id = measurement_id(json_member(json, "measurement_id"));
    saved.provider = text_member(json, "provider");
    saved.city = text_member(json, "city");
    saved.assessment = text_member(json_member(json, "assessment"), "text");
}

}  // namespace mrv
