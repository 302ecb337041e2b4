#pragma once
// What the fuzz targets share: properties that must hold for every input, inputs cut into the
// texts a function takes, the JSON writer's verdict on texts, counts of characters, and a folder
// for the targets' files.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/utf8.h"

namespace mrv::fuzz {

// A broken property aborts, which libFuzzer and the replay both report as a crash.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// The input as `count` texts: its first count - 1 lines without their line feeds, then the rest
// of it, line feeds and all. Missing lines are empty.
inline std::vector<std::string> fields(const std::uint8_t* data, std::size_t size,
                                       std::size_t count) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        const std::size_t end = rest.find('\n');
        out.push_back(rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    }
    out.push_back(std::move(rest));
    return out;
}

// Whether `value` can be written as JSON text: the writer refuses texts that are not valid UTF-8.
inline bool writes_as_json(const nlohmann::ordered_json& value) {
    try {
        (void)value.dump();
        return true;
    } catch (const nlohmann::ordered_json::type_error&) {
        return false;
    }
}

inline bool valid_utf8(const std::string& text) {
    return writes_as_json(nlohmann::ordered_json(text));
}

// Characters as the program counts them when it cuts text: code points, and bytes that start none.
inline std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t cp = 0;
        if (!mrv::decode_utf8(text, i, cp)) ++i;
    }
    return count;
}

// A private folder for the process's files, removed when the process ends normally.
inline const std::filesystem::path& scratch_dir() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/mrv-fuzz.XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern;
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace mrv::fuzz
