#pragma once
// What the Windows tests get from their runner (run-under-wine.sh): the servers it started on
// the Linux side of the same loopback, and throw-away folders of their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace mrv::wine_test {

namespace fs = std::filesystem;

// The variable's value; fails the test when the runner did not set it.
inline std::string runner_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        ADD_FAILURE() << name << " is not set: run the Windows tests through run-under-wine.sh";
        return {};
    }
    return value;
}

// https://127.0.0.1:<port> of nginx with the test CA, which SSL_CERT_FILE names.
inline std::string nginx_base() {
    return runner_value("MRV_NGINX_BASE");
}
// The same nginx behind a certificate of another CA.
inline std::string nginx_rogue_base() {
    return runner_value("MRV_NGINX_ROGUE_BASE");
}
// The dev site, listing itself as a test server.
inline std::string devsite_base() {
    return runner_value("MRV_DEVSITE_BASE");
}

// A fresh folder under the system's temporary folder, removed at the end of the scope.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("mrv-test-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace mrv::wine_test
