#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mrv::test {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

int bound_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Starts the server before any test, so that every engine a test builds already trusts its CA.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestServer::instance(); }
};
[[maybe_unused]] const auto* const server_environment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int port = bound_port(fd);
    close(fd);
    return port;
}

TestServer& TestServer::instance() {
    static TestServer server;
    return server;
}

TestServer::TestServer() {
    dir_ = std::string(MRV_TEST_WORK_DIR) + "/nginx-" + std::to_string(getpid());
    // A port found free can be taken before nginx binds it (the suite's other programs open
    // thousands of connections from the same range): nginx then fails to start, and new ports
    // are tried.
    constexpr int ATTEMPTS = 5;
    for (int attempt = 1;; ++attempt) {
        port_ = free_port();
        rogue_port_ = free_port();
        legacy_port_ = free_port();
        const std::string command = std::string(MRV_FIXTURES_DIR) + "/start-nginx.sh " + dir_ +
                                    " " + std::to_string(port_) + " " +
                                    std::to_string(rogue_port_) + " 1 8 " +
                                    std::to_string(legacy_port_);
        if (std::system(command.c_str()) == 0) break;
        if (attempt == ATTEMPTS) throw std::runtime_error("failed: " + command);
    }
    // Trust exactly the test CA: the ambient bundle must not make a rogue certificate pass.
    setenv("SSL_CERT_FILE", (dir_ + "/certs/ca.pem").c_str(), 1);
    unsetenv("SSL_CERT_DIR");
}

TestServer::~TestServer() {
    std::system(("kill -QUIT $(cat " + dir_ + "/nginx.pid) 2>/dev/null").c_str());
}

std::string TestServer::base() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}
std::string TestServer::base6() const {
    return "https://[::1]:" + std::to_string(port_);
}
std::string TestServer::rogue_base() const {
    return "https://127.0.0.1:" + std::to_string(rogue_port_);
}
std::string TestServer::legacy_base() const {
    return "https://127.0.0.1:" + std::to_string(legacy_port_);
}

std::vector<AccessLine> TestServer::access_log() const {
    // nginx logs a request after it has answered it: wait until the log has stopped growing.
    const std::string path = dir_ + "/access.log";
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = std::filesystem::file_size(path, error);
        if (now == size && now > 0) break;
        size = now;
    }
    std::ifstream in(path);
    std::vector<AccessLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        AccessLine line;
        std::string request_length, body_bytes, request_time;
        fields >> line.scheme >> line.method >> line.uri >> line.status >> line.content_length >>
            request_length >> body_bytes >> request_time >> line.connection_request >>
            line.tls_protocol >> line.tls_cipher;
        lines.push_back(line);
    }
    return lines;
}

void TestServer::clear_access_log() const {
    std::ofstream(dir_ + "/access.log", std::ios::trunc);
}

Blackhole::Blackhole() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 0);
    port_ = bound_port(listener_);
    // Fill the accept queue; later SYNs are dropped and their connects time out.
    for (int i = 0; i < 2; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in target = loopback(port_);
        connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
        fillers_.push_back(fd);
    }
    usleep(50000);
}

Blackhole::~Blackhole() {
    for (const int fd : fillers_) close(fd);
    close(listener_);
}

std::string Blackhole::base() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

Server server_record(const std::string& name, const std::string& base, const std::string& dl_url,
                     const std::string& ul_url) {
    return {.id = ServerId{Json(name).dump()},
            .name = name,
            .address = base,
            .download_path = dl_url,
            .upload_path = ul_url};
}

}  // namespace mrv::test
