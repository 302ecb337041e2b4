// The settings file reader on any file content. Whatever it accepts must be writable back as a
// settings file and read back the same, or the program would lose the user's settings at the
// next save.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"
#include "util/json_file.h"

namespace {

using mrv::fuzz::require;

const mrv::Json FALLBACK = {{"fallback", true}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = mrv::fuzz::scratch_dir() / "settings.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const mrv::JsonFileRead read = mrv::read_json_file(path, FALLBACK);
    require(read.object.is_object(), "the result is an object");
    if (!read.problem.empty()) {
        require(read.object == FALLBACK, "a refused file gives the fallback");
        return 0;
    }
    require(!read.damaged_file, "a file that was read is not damaged");
    // Thrown here when an accepted file cannot be written back.
    const std::string text = mrv::json_file_text(read.object);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const mrv::JsonFileRead again = mrv::read_json_file(path, FALLBACK);
    require(again.problem.empty() && again.object == read.object,
            "a written file reads back the same");
    return 0;
}
