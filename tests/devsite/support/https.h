#pragma once
// A small libcurl client that trusts only the test CA, for talking to the dev site.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace devsite_test {

using Json = nlohmann::ordered_json;

struct Reply {
    long status = 0;  // 0 when no response arrived
    std::string body;
    std::string content_type;
    Json json() const;  // the body as JSON, discarded when it is not
};

using Headers = std::map<std::string, std::string>;

Reply get(const std::string& url, const Headers& headers = {});
Reply post(const std::string& url, const std::string& body, const Headers& headers = {});
Reply post_json(const std::string& url, const Json& body, const Headers& headers = {});

Headers bearer(const std::string& token);
std::string sha256_hex(const std::string& data);
// Percent-encodes a query value as UTF-8.
std::string encode(const std::string& text);

}  // namespace devsite_test
