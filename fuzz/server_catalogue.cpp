// The server catalogue from the site, any JSON at all: normalised records, de-duplicated.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/url.h"
#include "site/api_client.h"
#include "site/server_json.h"

namespace {

using mrv::fuzz::require;

// These seven, with `id`, `ping` and `jitter`, make up the ten fields that check_record counts, so
// a field added to the records needs a change in both places.
const char* const TEXT_FIELDS[] = {"name",     "server",  "dl_url",     "ul_url",
                                   "ping_url", "sponsor", "sponsor_url"};

void check_record(const mrv::Json& record) {
    require(record.is_object() && record.size() == 10, "a record has exactly its fields");
    // Presence is tested first because operator[] on a const JSON object must not be given a
    // missing key.
    for (const char* field : TEXT_FIELDS)
        require(record.contains(field) && record[field].is_string(), "record fields are texts");
    const std::string server = record["server"].get<std::string>();
    require(server.starts_with("https://"), "servers are HTTPS");
    // The engine joins file names to this address: without a host, a file name would become one.
    require(!mrv::host_port(server).host.empty(), "servers have a host");
    // Only presence is required: the id may be of any JSON type.
    require(record.contains("id"), "a record keeps the entry's id");
    require(record["ping"] == -1.0 && record["jitter"] == -1.0, "no ping measured yet");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With exceptions turned off, bad JSON, empty input included, comes back as a discarded value.
    const mrv::Json entries = mrv::Json::parse(data, data + size, nullptr, false);
    if (entries.is_discarded()) return 0;
    const mrv::Json records = mrv::to_json(mrv::normalize_servers(entries));
    require(records.is_array(), "the catalogue is a list");
    // An object's size() would count its members, so anything but an array is held to zero
    // records.
    require(records.size() <= (entries.is_array() ? entries.size() : 0), "no record is invented");
    for (const mrv::Json& record : records) check_record(record);
    // `--list --json` prints the records.
    require(mrv::fuzz::writes_as_json(records), "the records write as JSON");

    // Inserting a range throws on a value that is not an array.
    if (!entries.is_array()) return 0;
    mrv::Json twice = entries;
    // [A, B] becomes [A, B, A, B] and must still give the records of [A, B], in the same order.
    // The range comes from `entries` because insert refuses iterators into the array being
    // changed.
    twice.insert(twice.end(), entries.begin(), entries.end());
    require(mrv::to_json(mrv::normalize_servers(twice)) == records,
            "a repeated catalogue adds no record");
    return 0;
}
