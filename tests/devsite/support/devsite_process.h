#pragma once
// Runs miravel-devsite as a child process on a free loopback port with the test CA's server
// certificate, and stops it when the object goes away.

#include <string>
#include <vector>

namespace devsite_test {

// The folder with ca.pem, server.pem and server.key, made once per test run.
const std::string& certs_dir();

class DevSite {
public:
    explicit DevSite(std::vector<std::string> extra_args = {});
    ~DevSite();
    DevSite(const DevSite&) = delete;
    DevSite& operator=(const DevSite&) = delete;

    const std::string& base() const { return base_; }  // https://127.0.0.1:<port>
    std::string url(const std::string& path) const { return base_ + path; }

private:
    int pid_ = -1;
    std::string base_;
};

}  // namespace devsite_test
