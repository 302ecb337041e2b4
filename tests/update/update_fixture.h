#pragma once
// A manager on a throw-away data folder talking to a scripted HTTPS site, plus helpers to run
// programs and wait for what they leave behind.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/client_fixture.h"
#include "update/update_manager.h"

extern char** environ;

namespace mrv::test {

inline std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_all(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::string sha256_hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// The recording program's bytes: a real executable of this system.
inline std::string recorder_bytes() {
    return read_all(MRV_RECORD_ARGS_PATH);
}

// Starts `argv` and returns its pid; the caller reaps it.
inline pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<std::string> owned = argv;
    std::vector<char*> raw;
    for (auto& a : owned) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return -1;
    return pid;
}

inline int run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines a started recorder wrote, once it has written them (nothing after a generous bound:
// the check is that it ran at all, not how fast).
inline std::optional<std::vector<std::string>> recorded_args(const fs::path& exe) {
    const fs::path file = fs::path(exe.string() + ".args");
    for (int i = 0; i < 600 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::exists(file)) return std::nullopt;
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class UpdateTest : public ::testing::Test {
protected:
    std::vector<std::string> logs() {
        std::lock_guard lock(log_mutex_);
        return logs_;
    }
    UpdateManager::Logger logger() {
        return [this](const std::string& text) {
            std::lock_guard lock(log_mutex_);
            logs_.push_back(text);
        };
    }
    fs::path updates() const { return config->dir() / "updates"; }
    // Nothing ending in ".part" is left in the updates folder.
    bool no_partial_files() const {
        std::error_code ec;
        if (!fs::exists(updates(), ec)) return true;
        for (const auto& entry : fs::directory_iterator(updates()))
            if (entry.path().extension() == ".part") return false;
        return true;
    }

    TempDir home;
    ScopedEnv data_dir{"LOCALAPPDATA", home.path().string()};
    std::shared_ptr<Config> config =
        std::make_shared<Config>("MiravelPC", "config.json", std::make_shared<MemoryCredentials>());
    ScriptedSite site;
    std::mutex log_mutex_;
    std::vector<std::string> logs_;
};

}  // namespace mrv::test
