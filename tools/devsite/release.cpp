/*
 * Builds the releases that are offered for download and compares version strings. Each release is
 * made once, with its digest taken from the very bytes it holds, and those bytes are shared
 * through a pointer when a release is copied.
 */
#include "release.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crypto.h"
#include "reply.h"

namespace devsite {
namespace {

constexpr std::size_t GENERATED_SIZE = 256 * 1024;

// The digest must be taken before the bytes are moved into the shared string, which leaves the
// parameter without its content.
Release describe(std::string bytes, std::string file_name, const std::string& version) {
    Release release;
    release.version = version;
    release.file_name = std::move(file_name);
    release.sha256 = sha256_hex(bytes);
    release.published_at = site_time(now_s());
    release.title = "Miravel " + version;
    release.notes =
        "Быстрее выбор сервера, точнее измерение отдачи на гигабитных каналах, "
        "исправлены ошибки.";
    release.bytes = std::make_shared<const std::string>(std::move(bytes));
    return release;
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Releases make_releases(const std::string& file, const std::string& version) {
    Releases releases;
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the release file " + file);
        std::ostringstream data;
        data << in.rdbuf();
        const Release release = describe(data.str(), base_name(file), version);
        releases["windows"] = release;
        releases["linux"] = release;
        return releases;
    }
    // The random filler makes the digest differ on each start, even for the same version. The two
    // header bytes count towards the total of 262144.
    releases["windows"] = describe("MZ" + random_bytes(GENERATED_SIZE - 2),
                                   "Miravel-" + version + "-windows.exe", version);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    releases["linux"] = describe(std::string("\x7f"
                                             "ELF",
                                             4) +
                                     random_bytes(GENERATED_SIZE - 4),
                                 "Miravel-" + version + "-linux", version);
    return releases;
}

// Everything but digits only separates: "2.2.0" gives {2, 2, 0, 0} and "v1.10-beta3" gives {1, 10,
// 3, 0}. Reading stops after 32 characters.
std::array<long long, 4> version_numbers(const std::string& version) {
    std::array<long long, 4> numbers{0, 0, 0, 0};
    const std::string text = version.substr(0, 32);
    std::size_t found = 0, i = 0;
    while (i < text.size() && found < numbers.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Once the value reaches 10^12 further digits are dropped, so it stays below 10^13 and
            // cannot overflow.
            if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');
            ++i;
        }
        numbers[found++] = value;
    }
    return numbers;
}

// Arrays compare number by number from the left, so 2.10.0 is newer than 2.9.9, while 2.2 and
// 2.2.0 are equal and neither is newer.
bool is_newer(const std::string& latest, const std::string& current) {
    return version_numbers(latest) > version_numbers(current);
}

}  // namespace devsite
