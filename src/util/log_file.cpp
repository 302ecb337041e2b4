#include "util/log_file.h"

#include <algorithm>
#include <system_error>

#include "platform/private_files.h"

namespace fs = std::filesystem;

namespace mrv {

LogFile::LogFile(fs::path path, std::uintmax_t cap)
    : path_(std::move(path)), cap_(std::max<std::uintmax_t>(cap, 2)) {}

fs::path LogFile::older_part(const fs::path& path) {
    fs::path older = path;
    older += ".1";
    return older;
}

bool LogFile::append(std::string_view line) noexcept {
    line = line.substr(0, static_cast<std::size_t>(cap_ - 1));
    const std::uintmax_t bytes = line.size() + 1;
    if (!file_ && !open()) return false;
    if (size_ + bytes > cap_ && !rotate()) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size() &&
                         std::fputc('\n', file_.get()) != EOF && std::fflush(file_.get()) == 0;
    if (!written) {
        // A full disk takes part of a line; the next line must not be glued to it.
        const std::uintmax_t whole = size_;
        close();
        std::error_code ec;
        fs::resize_file(path_, whole, ec);
        return false;
    }
    size_ += bytes;
    return true;
}

bool LogFile::open() noexcept {
    std::error_code ec;
    const fs::path folder = path_.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        make_private(folder);
    }
    file_.reset(append_private(path_));
    if (!file_) return false;
    const std::uintmax_t size = fs::file_size(path_, ec);
    size_ = ec ? 0 : size;
    return true;
}

bool LogFile::rotate() noexcept {
    close();
    std::error_code ec;
    // A rename that fails (another program holds the file open on Windows) keeps the cap all
    // the same: the file takes no more lines until one succeeds.
    fs::rename(path_, older_part(path_), ec);
    if (ec) return false;
    return open();
}

void LogFile::close() noexcept {
    file_.reset();
    size_ = 0;
}

}  // namespace mrv
