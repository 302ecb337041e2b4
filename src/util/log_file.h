#pragma once
// A log file that never outgrows its cap: a line that would take it past the cap first moves the
// file to "<name>.1", in place of the one before, and starts a new one. Readable by the owner
// alone, like the other files of the data folder. One writer at a time: the log serialises them.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace mrv {

class LogFile {
public:
    // `cap`: the most bytes either file holds; at least 2.
    LogFile(std::filesystem::path path, std::uintmax_t cap);

    // Appends `line` and a line break, the line cut to fit the cap. False when the disk refused
    // it: the line is lost, and the next one tries again. Never throws.
    bool append(std::string_view line) noexcept;

    // Where the file's older part goes: `path` + ".1".
    static std::filesystem::path older_part(const std::filesystem::path& path);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    bool open() noexcept;
    bool rotate() noexcept;
    void close() noexcept;

    std::filesystem::path path_;
    std::uintmax_t cap_;
    std::unique_ptr<std::FILE, Closer> file_;
    std::uintmax_t size_ = 0;
};

}  // namespace mrv
