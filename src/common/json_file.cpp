#include "common/json_file.h"

#include "platform/private_files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace mrv {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Forces the file's content to the disk, not only into the kernel's cache.
int sync_to_disk(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f));
#else
    return ::fsync(fileno(f));
#endif
}

[[noreturn]] void fail(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

std::string json_file_text(const Json& data) {
    return data.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

void atomic_write_json(const fs::path& path, const Json& data) {
    // Serialise first: a value that cannot be written must not cost the old file anything.
    const std::string text = json_file_text(data);

    if (path.has_parent_path()) fs::create_directories(path.parent_path());

    fs::path tmp = path;
    tmp += ".tmp";
    {
        File file(open_private(tmp));
        if (!file) fail("cannot open for writing", tmp);
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
            fail("cannot write", tmp);
        if (std::fflush(file.get()) != 0) fail("cannot flush", tmp);
        if (sync_to_disk(file.get()) != 0) fail("cannot sync", tmp);
        // Write errors can surface only at close.
        if (std::fclose(file.release()) != 0) fail("cannot close", tmp);
    }
    fs::rename(tmp, path);
}

Json read_json(const fs::path& path, const Json& dflt) {
    const Json fallback = dflt.is_object() && !dflt.empty() ? dflt : Json::object();

    std::ifstream in(path, std::ios::binary);
    if (!in) return fallback;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return fallback;
    }
    // Reading a folder "succeeds" with no bytes on some systems; that is no object either.
    if (in.bad()) return fallback;

    // The parser rejects malformed UTF-8 inside strings and any stray byte outside them.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return fallback;
    return parsed;
}

}  // namespace mrv
