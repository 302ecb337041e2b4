// The settings store started on any config.json. It must start, keep credentials texts, and save
// settings that a restart reads back exactly as they were.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "platform/credentials.h"
#include "settings/config.h"

namespace {

using mrv::fuzz::require;
namespace fs = std::filesystem;

// A keyring that never answers: the store then keeps credentials in memory, and in the file only
// when they were there in the clear already.
class NoKeyring : public mrv::CredentialStore {
public:
    std::optional<std::string> read(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool write(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    bool remove(const std::string&, const std::string&) override { return false; }
    bool available() const override { return false; }
};

// The data folder, emptied for each input; LOCALAPPDATA points at its parent. The store says on
// stderr why it set a file aside, which thousands of times a second would bury the fuzzer's report.
fs::path fresh_data_folder() {
    static const fs::path base = [] {
        std::cerr.rdbuf(nullptr);
        const fs::path path = mrv::fuzz::scratch_dir() / "appdata";
        ::setenv("LOCALAPPDATA", path.c_str(), 1);
        return path;
    }();
    const fs::path folder = base / "MiravelPC";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

mrv::Json settings_after_start() {
    mrv::Config config("MiravelPC", "config.json", std::make_shared<NoKeyring>());
    return config.all();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = fresh_data_folder();
    {
        std::ofstream out(folder / "config.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const mrv::Json first = settings_after_start();
    require(first.is_object(), "settings are an object");
    for (const auto& [key, dflt] : mrv::Config::defaults().items()) {
        require(first.contains(key), "every setting has a value");
        if (mrv::Config::is_credential_key(key))
            require(first.at(key).is_string(), "credentials are texts");
    }
    require(settings_after_start() == first, "a restart reads the settings as they were");
    return 0;
}
