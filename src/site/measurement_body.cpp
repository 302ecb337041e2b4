/*
 * Builds the JSON object that saves a measurement, taking the figures from the record's own JSON
 * form and the rest from the arguments.
 */
#include "site/measurement_body.h"

#include "site/result_record_json.h"
#include "util/utf8.h"

namespace mrv {

Json measurement_body(const ResultRecord& record, const std::string& device_id,
                      const std::string& device_name, const std::string& network_type,
                      const Geo& geo) {
    // The figures and the server's id exactly as the record's JSON writes them.
    const Json result = to_json(record);
    // `result` is const, so operator[] can't add a missing key: the five names read here must
    // remain members that to_json(ResultRecord) writes.
    return {
        {"dl", result["dl"]},
        {"ul", result["ul"]},
        {"ping", result["ping"]},
        {"jitter", result["jitter"]},
        {"server_id", result["server_id"]},
        {"device_id", device_id},
        {"device_name", utf8_prefix(device_name, 100)},
        {"network_type", network_type},
        {"network_name", utf8_prefix(geo.provider_name, 100)},
    };
}

}  // namespace mrv
