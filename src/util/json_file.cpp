#include "util/json_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/private_files.h"
#include "util/hex.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace mrv {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The deepest nesting of arrays and objects in `text`, brackets inside strings left out.
int nesting_depth(const std::string& text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

[[noreturn]] void fail(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

constexpr const char* TEMPORARY_SUFFIX = ".tmp";
// Names already taken (a write of another process, or a leftover) are passed over this often.
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;

// `path` + "." + 16 random hexadecimal digits + ".tmp". The random source alone may repeat on some
// systems; the clock and the thread keep two writers apart, the exclusive create does the rest.
fs::path random_temporary_path(const fs::path& path) {
    thread_local std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{
            static_cast<std::uint64_t>(device()),
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
            static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
        return std::mt19937_64(seed);
    }();
    std::string name = ".";
    for (std::uint64_t bits = random(), i = 0; i < 8; ++i, bits >>= 8)
        append_hex_byte(name, static_cast<std::uint8_t>(bits & 0xFF));
    fs::path tmp = path;
    tmp += name + TEMPORARY_SUFFIX;
    return tmp;
}

// A new temporary file for `path`, open for writing; its name goes to `tmp`.
File create_temporary(const fs::path& path, fs::path& tmp) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        tmp = random_temporary_path(path);
        File file(open_private(tmp, /*exclusive=*/true));
        if (file) return file;
        if (errno != EEXIST) fail("cannot open for writing", tmp);
    }
    fail("cannot find a free temporary name", tmp);
}

}  // namespace

std::string json_file_text(const Json& data) {
    return data.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

void atomic_write_json(const fs::path& path, const Json& data) {
    // Serialise first: a value that cannot be written must not cost the old file anything.
    const std::string text = json_file_text(data);

    if (path.has_parent_path()) fs::create_directories(path.parent_path());

    fs::path tmp;
    File file = create_temporary(path, tmp);
    try {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
            fail("cannot write", tmp);
        if (std::fflush(file.get()) != 0) fail("cannot flush", tmp);
        if (sync_to_disk(file.get()) != 0) fail("cannot sync", tmp);
        // Write errors can surface only at close.
        if (std::fclose(file.release()) != 0) fail("cannot close", tmp);
        fs::rename(tmp, path);
    } catch (...) {
        // A full disk leaves a part of the text behind; it is nobody's file.
        file.reset();
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

std::vector<fs::path> temporary_files(const fs::path& path) {
    // Earlier versions wrote through `path` + ".tmp" alone; it is one of them too.
    const std::string prefix = path_utf8(path.filename()) + ".";
    const std::string_view suffix = TEMPORARY_SUFFIX;
    std::vector<fs::path> found;
    std::error_code ec;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_utf8(it->path().filename());
        if (name.starts_with(prefix) && name.ends_with(suffix)) found.push_back(it->path());
    }
    return found;
}

JsonFileRead read_json_file(const fs::path& path, const Json& dflt) {
    const Json fallback = dflt.is_object() && !dflt.empty() ? dflt : Json::object();
    const auto refused = [&](std::string problem, bool damaged) {
        return JsonFileRead{fallback, std::move(problem), damaged};
    };

    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return {fallback, {}, false};
    // Opening a FIFO would wait for a writer; a folder has no text.
    if (ec || status.type() != fs::file_type::regular) return refused("это не обычный файл", false);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return refused("файл не читается", false);
    if (size > MAX_JSON_FILE_BYTES) return refused("файл больше 1 МБ", true);

    std::ifstream in(path, std::ios::binary);
    if (!in) return refused("файл не читается", false);
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return refused("файл не читается", false);
    }
    if (in.bad()) return refused("файл не читается", false);

    if (nesting_depth(text) > MAX_JSON_DEPTH)
        return refused("вложенность глубже " + std::to_string(MAX_JSON_DEPTH) + " уровней", true);
    // The parser rejects malformed UTF-8 inside strings and any stray byte outside them.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return refused("это не объект JSON", true);
    return {std::move(parsed), {}, false};
}

Json read_json(const fs::path& path, const Json& dflt) {
    return read_json_file(path, dflt).object;
}

}  // namespace mrv
