#pragma once
// The outcome of a finished run, as the window shows it, the site stores it and `--json` prints it.

#include <cstdint>
#include <string>

#include "util/json.h"

namespace mrv {

// The catalogue's id of a server kept exactly as the site sent it (a number, a text or null): its
// JSON text, so that the site gets back the very value it gave.
struct ServerId {
    std::string json = "null";
    bool operator==(const ServerId&) const = default;
};

// The id member of a catalogue entry (null when it has none).
ServerId server_id_of(const Json& server);

struct ResultRecord {
    // Mbit/s and ms, rounded half to even to two decimals.
    double dl = 0.0;
    double ul = 0.0;
    double ping = 0.0;
    double jitter = 0.0;
    ServerId server_id;
    std::string server;          // the server's name
    std::string server_url;      // its address
    std::int64_t timestamp = 0;  // Unix seconds
    std::string version;         // of the program that measured
};

}  // namespace mrv
