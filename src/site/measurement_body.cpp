#include "site/measurement_body.h"

#include "util/utf8.h"

namespace mrv {

Json measurement_body(const Json& result, const std::string& device_id,
                      const std::string& device_name, const std::string& network_type,
                      const Json& geo) {
    auto value = [&](const char* key) {
        return result.is_object() && result.contains(key) ? result[key] : Json();
    };
    const Json provider = geo.is_object() ? geo.value("provider_name", Json("")) : Json("");
    return {
        {"dl", value("dl")},
        {"ul", value("ul")},
        {"ping", value("ping")},
        {"jitter", value("jitter")},
        {"server_id", value("server_id")},
        {"device_id", device_id},
        {"device_name", utf8_prefix(device_name, 100)},
        {"network_type", network_type},
        {"network_name", utf8_prefix(provider.is_string() ? provider.get<std::string>() : "", 100)},
    };
}

}  // namespace mrv
