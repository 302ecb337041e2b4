#include "api/scripted_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace mrv::test {

std::string certs_dir() {
    return std::string(MRV_TEST_WORK_DIR) + "/api-certs";
}

void trust_test_ca() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string command = std::string(MRV_FIXTURES_DIR) + "/make-certs.sh " + certs_dir();
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
        // The ambient bundle must not decide anything here: only the test CA is trusted.
        setenv("SSL_CERT_FILE", (certs_dir() + "/ca.pem").c_str(), 1);
        unsetenv("SSL_CERT_DIR");
        unsetenv("CURL_CA_BUNDLE");
    });
}

int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

void reply_json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

ScriptedSite::ScriptedSite(bool trusted) {
    trust_test_ca();
    const std::string name = trusted ? "server" : "rogue";
    server_ = std::make_unique<httplib::SSLServer>((certs_dir() + "/" + name + ".pem").c_str(),
                                                   (certs_dir() + "/" + name + ".key").c_str());
    if (!server_->is_valid()) throw std::runtime_error("test HTTPS server could not start");
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        dispatch(req, res);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test HTTPS server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop() that comes before the loop has started would be lost, and the join would hang.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedSite::~ScriptedSite() {
    server_->stop();
    thread_.join();
}

void ScriptedSite::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = std::move(handler);
}

std::vector<SeenRequest> ScriptedSite::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<SeenRequest> ScriptedSite::seen(const std::string& path) const {
    std::vector<SeenRequest> matching;
    for (auto& request : seen())
        if (request.path == path) matching.push_back(request);
    return matching;
}

void ScriptedSite::dispatch(const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.target, req.path, req.body, req.headers, req.remote_port});
        if (auto it = routes_.find(req.method + " " + req.path); it != routes_.end())
            handler = it->second;
    }
    if (handler)
        handler(req, res);
    else
        reply_json(res, 404, R"({"error":"not scripted"})");
}

}  // namespace mrv::test
