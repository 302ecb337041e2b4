#pragma once
// An HTTPS server on loopback that each test scripts with its own replies, standing in for the
// site. Its certificate is signed by the test CA, which this process trusts through SSL_CERT_FILE.

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mrv::test {

struct SeenRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string path;
    std::string body;
    httplib::Headers headers;
    int remote_port = 0;

    bool has(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class ScriptedSite {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // `trusted` false serves a self-signed certificate that nobody trusts.
    explicit ScriptedSite(bool trusted = true);
    ~ScriptedSite();
    ScriptedSite(const ScriptedSite&) = delete;
    ScriptedSite& operator=(const ScriptedSite&) = delete;

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // Answers `method` `path` (without query); unscripted requests get 404 with a JSON error.
    void route(const std::string& method, const std::string& path, Handler handler);
    std::vector<SeenRequest> seen() const;
    std::vector<SeenRequest> seen(const std::string& path) const;

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<SeenRequest> seen_;
};

// Makes the test CA once per process and trusts exactly it.
void trust_test_ca();
std::string certs_dir();
int unused_port();

// Replies with `body` as JSON text.
void reply_json(httplib::Response& res, int status, const std::string& body);

}  // namespace mrv::test
