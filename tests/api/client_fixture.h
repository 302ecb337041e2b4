#pragma once
// A client on a throw-away settings store (credentials kept in memory) talking to a scripted site.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "api/scripted_site.h"
#include "common/test_env.h"
#include "platform/credentials.h"
#include "settings/config.h"
#include "site/api_client.h"

namespace mrv {

// Failed expectations show the outcome as text.
inline void PrintTo(const AccountOutcome& outcome, std::ostream* out) {
    *out << "{" << (outcome.ok ? "ok" : "failed") << ", \"" << outcome.message << "\"}";
}

}  // namespace mrv

namespace mrv::test {

class MemoryCredentials : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& folder, const std::string& key) override {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(folder + "/" + key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    bool write(const std::string& folder, const std::string& key,
               const std::string& value) override {
        std::lock_guard lock(mutex_);
        entries_[folder + "/" + key] = value;
        return true;
    }
    bool remove(const std::string& folder, const std::string& key) override {
        std::lock_guard lock(mutex_);
        entries_.erase(folder + "/" + key);
        return true;
    }
    bool available() const override { return true; }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> entries_;
};

class ClientTest : public ::testing::Test {
protected:
    std::vector<std::string> logs() {
        std::lock_guard lock(log_mutex_);
        return logs_;
    }
    ApiClient::Logger logger() {
        return [this](const std::string& text) {
            std::lock_guard lock(log_mutex_);
            logs_.push_back(text);
        };
    }
    std::string stored(const std::string& key) { return config->get(key).get<std::string>(); }

    TempDir home;
    ScopedEnv data_dir{"LOCALAPPDATA", home.path().string()};
    std::shared_ptr<Config> config =
        std::make_shared<Config>("MiravelPC", "config.json", std::make_shared<MemoryCredentials>());
    ScriptedSite site;
    std::mutex log_mutex_;
    std::vector<std::string> logs_;
    ApiClient client{config, logger(), site.base()};
};

}  // namespace mrv::test
