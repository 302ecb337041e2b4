#pragma once
// Command-line options of the dev site.

#include <optional>
#include <string>
#include <vector>

namespace devsite {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8443;  // 0: the system picks a free one
    std::string cert, key;
    long long token_ttl = 3600;  // seconds an access token lives
    std::vector<std::string> test_servers;
    bool list_self = false;      // list this site in its catalogue even beside --test-server
    bool empty_primary = false;  // the mobile catalogue answers empty, so clients use the fallback
    std::string release_file;
    std::string release_version = "2.2.0";
    std::string public_url;         // how clients reach this site; default https://<host>:<port>
    bool no_first_command = false;  // a new agent is handed no speed test of its own
    bool quiet = false;
};

// Parses the command line; on --help or an error prints to the console and returns the exit
// status in `exit_code` with no options.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code);

}  // namespace devsite
