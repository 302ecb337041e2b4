// What the update service announces: the release record that names the file stored on disk, its
// size and version. Input: the channel on the first line, the running version on the second, the
// release record (JSON) as the rest; a rest that is not JSON becomes the record's file name.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "update/release.h"
#include "update/update_manager.h"
#include "util/ascii.h"

namespace {

using mrv::fuzz::require;

void check_file_name(const mrv::Release& release, const std::string& channel, mrv::HostOs os) {
    const std::string name = mrv::release_file_name(release, channel, os);
    require(!name.empty() && name.size() <= 124, "a short name");
    require(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789._-") == std::string::npos,
            "a name of plain characters only");
    require(name.find_first_not_of('.') != std::string::npos, "neither the folder nor its parent");
    if (os == mrv::HostOs::Windows)
        require(mrv::ends_with_ascii_ci(name, ".exe") || mrv::ends_with_ascii_ci(name, ".msi") ||
                    mrv::ends_with_ascii_ci(name, ".zip"),
                "a name Windows can open");
    (void)mrv::has_executable_header(name, name, os);
    (void)mrv::direct_replacement_applies("/opt/miravel/miravel", name, os);
}

void check_versions(const std::string& latest, const std::string& current) {
    for (const long long part : mrv::version_tuple(latest))
        require(part >= 0 && part <= 1'000'000'000'000LL, "version parts within their bounds");
    require(!mrv::is_newer(current, current), "no version is newer than itself");
    require(!(mrv::is_newer(latest, current) && mrv::is_newer(current, latest)),
            "of two versions at most one is newer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = mrv::fuzz::fields(data, size, 3);
    const std::string& channel = in[0];
    const std::string& current = in[1];
    mrv::Json release = mrv::Json::parse(in[2], nullptr, false);
    if (release.is_discarded()) release = {{"file_name", in[2]}};

    // Reading the record never fails, whatever its members hold.
    const auto parsed = release.get<mrv::Release>();
    check_file_name(parsed, channel, mrv::HostOs::Linux);
    check_file_name(parsed, channel, mrv::HostOs::Windows);
    const auto version = release.find("version");
    const std::string latest =
        version != release.end() && version->is_string() ? version->get<std::string>() : in[2];
    check_versions(latest, current);
    try {
        (void)mrv::expected_file_size(release);
    } catch (const std::invalid_argument&) {
        // A size text that is not a number fails the download with its reason.
    } catch (const std::out_of_range&) {
    }
    return 0;
}
