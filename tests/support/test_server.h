#pragma once
// Real servers for the engine's tests: nginx over TLS on loopback with a test CA that this process
// trusts, and a listener that never completes a handshake.

#include <memory>
#include <string>
#include <vector>

#include "engine/server.h"
#include "util/json.h"

namespace mrv::test {

struct AccessLine {
    std::string scheme, method, uri;
    int status = 0;
    std::string content_length;  // "-" when the request had none
    int connection_request = 0;  // 1 for the first request on its connection, 2 for the next...
    std::string tls_protocol, tls_cipher;  // as the server names them: "TLSv1.3", ...
};

class TestServer {
public:
    // Started once per test process and trusted through SSL_CERT_FILE.
    static TestServer& instance();
    ~TestServer();

    std::string base() const;        // https://127.0.0.1:<port>
    std::string base6() const;       // the same server over IPv6: https://[::1]:<port>
    std::string rogue_base() const;  // the same endpoints behind an untrusted certificate
    // The download and upload endpoints on a server that speaks TLS 1.2 only.
    std::string legacy_base() const;
    int port() const { return port_; }
    // The test CA's folder: ca.pem, and server.pem / server.key for 127.0.0.1.
    std::string certs_dir() const { return dir_ + "/certs"; }
    // The requests answered so far, once nginx has finished logging them.
    std::vector<AccessLine> access_log() const;
    void clear_access_log() const;

private:
    TestServer();
    std::string dir_;
    int port_ = 0;
    int rogue_port_ = 0;
    int legacy_port_ = 0;
};

int free_port();

// A listening socket whose accept queue is full: connects to it hang until their time-out.
class Blackhole {
public:
    Blackhole();
    ~Blackhole();
    std::string base() const;

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

// A server named `name` (its id too) at `base`, with optional endpoint paths.
Server server_record(const std::string& name, const std::string& base,
                     const std::string& dl_url = "", const std::string& ul_url = "");

}  // namespace mrv::test
